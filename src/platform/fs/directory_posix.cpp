#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fs/directory.hpp"
#include "stat_posix.hpp"

namespace fs {
namespace {

// A descriptor that only names the directory where the system has such (Linux's O_PATH, others'
// O_SEARCH): then a directory that may be searched but not listed opens too, as the path walk
// that the descriptor stands in for would pass it.
#if defined(O_PATH)
constexpr int DIRECTORY_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int DIRECTORY_FLAGS = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

SysResult<Directory> Directory::open(const std::string& path) {
  UniqueFd fd(::openat(AT_FDCWD, path.c_str(), DIRECTORY_FLAGS));
  if (!fd) return std::unexpected(errno);
  return Directory(std::move(fd));
}

SysResult<Directory> Directory::open_child(std::string_view name) const {
  const std::string component(name);
  UniqueFd fd(::openat(fd_.get(), component.c_str(), DIRECTORY_FLAGS | O_NOFOLLOW));
  if (!fd) return std::unexpected(errno);
  return Directory(std::move(fd));
}

Directory::Entry Directory::entry(std::string_view name) const {
  const std::string component(name);
  struct stat st {};
  if (::fstatat(fd_.get(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Entry::Missing;
  if (S_ISLNK(st.st_mode)) return Entry::Link;
  return S_ISDIR(st.st_mode) ? Entry::Directory : Entry::Other;
}

SysResult<Status> Directory::status(const std::string& path, bool follow) const {
  struct stat st {};
  // The directory itself by its descriptor: no name is looked up in it, so that, as for its
  // path, searching it needs no permission.
  if (path.empty()) {
    if (::fstat(fd_.get(), &st) != 0) return std::unexpected(errno);
    return status_from(st);
  }
  if (::fstatat(fd_.get(), path.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(errno);
  return status_from(st);
}

std::optional<std::string> Directory::read_link(std::string_view name, size_t max) const {
  const std::string component(name);
  std::string text(max, '\0');
  ssize_t n = ::readlinkat(fd_.get(), component.c_str(), text.data(), text.size());
  if (n < 0) return std::nullopt;
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace fs
