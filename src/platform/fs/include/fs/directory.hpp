// A directory held open, so that names in it are looked up without the system walking the
// directory's own path again: a look-up below a directory 2,000 levels deep costs one step, not
// 2,000.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fs/fs.hpp"

namespace fs {

class Directory {
 public:
  /// What a name in a directory is, its last component not followed.
  enum class Entry { Missing, Link, Directory, Other };

  /// Opens the directory at the absolute `path`, symbolic links in it followed.
  [[nodiscard]] static SysResult<Directory> open(const std::string& path);

  /// Opens the directory `name` (one component) in this one; a symbolic link is not followed
  /// (ELOOP or ENOTDIR).
  [[nodiscard]] SysResult<Directory> open_child(std::string_view name) const;

  /// What `name` (one component) is in this directory; Missing when it does not exist or a
  /// component cannot be searched, as lstat(2) would fail.
  [[nodiscard]] Entry entry(std::string_view name) const;

  /// The text of the symbolic link `name` in this directory, cut to its first `max` bytes;
  /// nullopt when it is no link or cannot be read.
  [[nodiscard]] std::optional<std::string> read_link(std::string_view name, size_t max) const;

  /// The status of `path` below this directory (components separated by '/', "" for the
  /// directory itself), symbolic links on the way followed and the last one too when `follow`
  /// says so: what fs::status and fs::link_status give for the directory's path joined with
  /// `path`, with the same failures, when the directory's own path has not changed since it
  /// was opened. (POSIX: only the components of `path` are walked, not the directory's own.)
  [[nodiscard]] SysResult<Status> status(const std::string& path, bool follow) const;

 private:
#if defined(_WIN32)
  // Windows looks the names up through the directory's path (generic form).
  explicit Directory(std::string path) : path_(std::move(path)) {}
  std::string path_;
#else
  explicit Directory(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
#endif
};

}  // namespace fs
