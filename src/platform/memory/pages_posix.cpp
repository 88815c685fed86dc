// The pool's pages on POSIX systems: anonymous private mappings.
#include <sys/mman.h>
#include <unistd.h>

#include "pages.hpp"

namespace memory::pages {

size_t page_size() noexcept {
  static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

void* map(size_t length) noexcept {
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void release(void* mapping, size_t length) noexcept {
  ::munmap(mapping, length);
}

// munmap of a tail leaves the head mapped; the kernel may later place another mapping in the
// hole, which the pool never reads (only the head holds headers).
void trim(void* part, size_t length) noexcept {
  ::munmap(part, length);
}

void protect_read_only(void* start, size_t length) noexcept {
  ::mprotect(start, length, PROT_READ);
}

void write_error(std::string_view line) noexcept {
  (void)!::write(2, line.data(), line.size());
}

}  // namespace memory::pages
