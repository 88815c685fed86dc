// What the systems share of the file-system layer; each system's calls are in fs_posix.cpp and
// fs_windows.cpp.
#include "fs/fs.hpp"

#include <cerrno>
#include <cstring>

#include "error/error.hpp"

namespace fs {

// ENOTDIR counts too: when a parent in the path is a plain file, nothing can exist below it.
bool is_missing(int error) {
  return error == ENOENT || error == ENOTDIR;
}

[[nodiscard]] text::Message describe(int error) {
  return error == NOT_REGULAR ? text::Message("not a regular file")
                              : text::shown(std::strerror(error));
}

[[nodiscard]] text::Message error_text(int error) {
  return error == NOT_REGULAR ? describe(error) : err::os_error_text(error);
}

SysResult<UniqueFd> open_read(const std::string& path) {
  Status st;
  return open_read(path, st);
}

[[nodiscard]] SysResult<std::string> read_small_file(const std::string& path, size_t limit) {
  Status st;
  auto fd = open_read(path, st);
  if (!fd) return std::unexpected(fd.error());
  // The size only sets the first buffer. A file over the limit is no error but comes back one byte
  // too long: with limit 100, a 500-byte file gives 101 bytes.
  return read_to_end(fd->get(), limit, static_cast<size_t>(st.size));
}

bool is_directory(const std::string& path) {
  auto st = status(path);
  return st && st->kind == Kind::Directory;
}

// Looks at the entry itself, so a dangling link exists; a failed look-up of whatever cause gives
// false.
bool entry_exists(const std::string& path) {
  return bool(link_status(path));
}

bool is_regular_file(const std::string& path) {
  auto st = status(path);
  return st && st->kind == Kind::Regular;
}

// A directory that can't be opened gives an empty list, like an empty one.
std::vector<std::string> list_directory(const std::string& path) {
  std::vector<std::string> names;
  visit_directory(path, [&](std::string_view name) {
    // Copied, since the view dies with the walk's buffer.
    names.emplace_back(name);
    return true;
  });
  return names;
}

}  // namespace fs
