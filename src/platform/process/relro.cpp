#include "process/relro.hpp"

#if defined(__linux__)
#include <elf.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace process {

#if defined(__linux__)

bool seal_relro() {
  auto phdr = static_cast<uintptr_t>(::getauxval(AT_PHDR));
  auto count = static_cast<size_t>(::getauxval(AT_PHNUM));
  auto page = static_cast<uintptr_t>(::getauxval(AT_PAGESZ));
  if (phdr == 0 || page == 0) return false;
  const auto* headers = reinterpret_cast<const Elf64_Phdr*>(phdr);
  // The load address: where the program headers are, less where the file says they are.
  uintptr_t base = 0;
  bool have_base = false;
  for (size_t i = 0; i < count; ++i)
    if (headers[i].p_type == PT_PHDR) {
      base = phdr - headers[i].p_vaddr;
      have_base = true;
    }
  for (size_t i = 0; i < count; ++i) {
    if (headers[i].p_type != PT_GNU_RELRO) continue;
    if (!have_base) return false;
    // As the dynamic loaders do: whole pages only, the last partial page stays writable (the
    // linker ends the range on a page boundary).
    uintptr_t start = (base + headers[i].p_vaddr) & ~(page - 1);
    uintptr_t end = (base + headers[i].p_vaddr + headers[i].p_memsz) & ~(page - 1);
    if (end > start && ::mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ) != 0)
      return false;
  }
  return true;
}

#else

bool seal_relro() {
  return true;
}

#endif

}  // namespace process
