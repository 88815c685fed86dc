#include "fs/mapped_file.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "text/message.hpp"
namespace fs {

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(data_, size_);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

err::Result<MappedFile> MappedFile::map(fs::UniqueFd fd, const std::string& path) {
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    int e = errno;
    return err::fail("Could not inspect " + text::shown(path) + ": " + err::os_error_text(e));
  }
  if (!S_ISREG(st.st_mode))
    return err::fail("Could not map " + text::shown(path) + ": not a regular file");
  MappedFile file;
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
  return file;
}

err::Result<std::optional<MappedFile>> MappedFile::open(const std::string& path) {
  auto fd = open_readonly(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  if (!*fd) return std::nullopt;
  auto file = map(std::move(**fd), path);
  if (!file) return std::unexpected(std::move(file.error()));
  return std::optional<MappedFile>(std::move(*file));
}

}  // namespace fs
