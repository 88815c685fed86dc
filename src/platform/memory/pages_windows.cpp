// The pool's pages on Windows: each mapping is a reservation of its own, committed whole by
// VirtualAlloc. A reservation is released only whole, from its base; a tail given back is
// decommitted and stays reserved, so that nothing else is placed there.
#include <windows.h>

#include "pages.hpp"

namespace memory::pages {

size_t page_size() noexcept {
  static const size_t size = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<size_t>(info.dwPageSize);
  }();
  return size;
}

void* map(size_t length) noexcept {
  return ::VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release(void* mapping, size_t /*length*/) noexcept {
  ::VirtualFree(mapping, 0, MEM_RELEASE);
}

void trim(void* part, size_t length) noexcept {
  ::VirtualFree(part, length, MEM_DECOMMIT);
}

void protect_read_only(void* start, size_t length) noexcept {
  DWORD previous = 0;
  ::VirtualProtect(start, length, PAGE_READONLY, &previous);
}

void write_error(std::string_view line) noexcept {
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace memory::pages
