// Whole files mapped with mmap(2).
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "fs/mapped_file.hpp"
#include "text/message.hpp"

namespace fs {

void MappedFile::unmap(void* data, size_t size) {
  ::munmap(data, size);
}

err::Result<MappedFile> MappedFile::map(fs::UniqueFd fd, const std::string& path) {
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    // `errno` is saved first because building the message may change it.
    int e = errno;
    return err::fail("Could not inspect " + text::shown(path) + ": " + err::os_error_text(e));
  }
  if (!S_ISREG(st.st_mode))
    return err::fail("Could not map " + text::shown(path) + ": not a regular file");
  MappedFile file;
  // mmap(2) refuses a length of 0, so an empty file keeps the null pointer and size 0 of a default
  // object.
  if (st.st_size > 0) {
    void* data =
        mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) {
      int e = errno;
      return err::fail("Could not map " + text::shown(path) + ": " + err::os_error_text(e));
    }
    file.data_ = data;
    file.size_ = static_cast<size_t>(st.st_size);
  }
  // The descriptor closes on return, but a mapping made by mmap(2) does not need it any longer.
  return file;
}

}  // namespace fs
