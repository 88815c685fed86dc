// Whole files mapped through a file mapping object, read-only.
#include <windows.h>

#include "fs/mapped_file.hpp"
#include "text/message.hpp"

namespace fs {

void MappedFile::unmap(void* data, size_t) {
  ::UnmapViewOfFile(data);
}

err::Result<MappedFile> MappedFile::map(fs::UniqueFd fd, const std::string& path) {
  auto st = file_status(fd.get());
  if (!st)
    return err::fail("Could not inspect " + text::shown(path) + ": " + error_text(st.error()));
  if (st->kind != Kind::Regular)
    return err::fail("Could not map " + text::shown(path) + ": not a regular file");
  MappedFile file;
  if (st->size == 0) return file;  // a mapping of nothing cannot be made, nor is one needed
  if (st->size > SIZE_MAX)
    return err::fail("Could not map " + text::shown(path) + ": too large for the address space");
  HANDLE handle = reinterpret_cast<HANDLE>(fd.get());
  // The view keeps the mapping alive: the mapping's handle is closed once the view is made.
  HANDLE mapping = ::CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  void* data = mapping != nullptr ? ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  DWORD error = ::GetLastError();
  if (mapping != nullptr) ::CloseHandle(mapping);
  if (data == nullptr)
    return err::fail("Could not map " + text::shown(path) + ": Windows error " +
                     static_cast<int>(error));
  file.data_ = data;
  file.size_ = static_cast<size_t>(st->size);
  return file;
}

}  // namespace fs
