// Read-only memory maps of whole files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "fs/fs.hpp"

namespace fs {

/// A whole file mapped read-only, unmapped on destruction. An empty file has an
/// empty view and no mapping. The view stays valid for the object's life; a
/// file truncated by another process while mapped is not guarded against (as in
/// Git).
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  /// Maps the regular file at `path`. Yields nullopt when it does not exist
  /// (ENOENT, ENOTDIR), an error for every other failure (including a path that
  /// is not a regular file).
  [[nodiscard]] static err::Result<std::optional<MappedFile>> open(const std::string& path);

  /// Maps the file open on `fd` (closed when this returns); `path` only labels errors.
  [[nodiscard]] static err::Result<MappedFile> map(fs::UniqueFd fd, const std::string& path);

  [[nodiscard]] std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  static void unmap(void* data, size_t size);  // the system's half (mapped_file_<system>.cpp)

  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace fs
