// What the systems share of mapping files; the mapping itself is in mapped_file_posix.cpp and
// mapped_file_windows.cpp.
#include "fs/mapped_file.hpp"

#include <utility>

namespace fs {

// `data_` is null for an empty file, a default-made object and one moved from, so none of these
// has anything to unmap.
MappedFile::~MappedFile() {
  if (data_ != nullptr) unmap(data_, size_);
}

// The source is left null and zero, so only one object ever unmaps the range.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  // Without this test a self-move would unmap the view it is meant to keep.
  if (this != &other) {
    if (data_ != nullptr) unmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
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
