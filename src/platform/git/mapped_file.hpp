// Read-only memory maps of files, and the small system-call helpers the reader
// uses around them.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace git {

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
  static err::Result<std::optional<MappedFile>> open(const std::string& path);

  /// Maps the file open on `fd` (which this call closes, whatever the outcome);
  /// `path` only labels errors.
  static err::Result<MappedFile> map(int fd, const std::string& path);

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

/// Opens `path` read-only. Yields nullopt when it does not exist (ENOENT,
/// ENOTDIR).
err::Result<std::optional<int>> open_readonly(const std::string& path);

/// Reads `fd` to its end, or until more than `limit` bytes have arrived (a caller tells an
/// oversized file by the size). A failed read yields its errno.
std::expected<std::string, int> read_to_end(int fd, size_t limit);

/// Whether `path` names an existing regular file (stat follows symlinks).
bool is_regular_file(const std::string& path);

}  // namespace git
