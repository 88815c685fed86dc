// The file-system layer on POSIX systems: descriptors, stat(2) and the user ids of owners.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "fs/fs.hpp"
#include "stat_posix.hpp"

namespace fs {
namespace {

FileFacts facts_of(const struct stat& st) {
  FileFacts facts;
  facts.kind = S_ISREG(st.st_mode)   ? Kind::Regular
               : S_ISDIR(st.st_mode) ? Kind::Directory
                                     : Kind::Other;
  facts.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  facts.owned_by_user_or_admin = st.st_uid == 0 || st.st_uid == ::getuid();
  facts.writable_by_others = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return facts;
}

SysResult<UniqueFd> open_stat(const std::string& path, struct stat& st, int more_flags = 0) {
  // openat rather than open: musl's open follows an O_CLOEXEC open with an fcntl that sets the
  // flag again (for kernels that ignored it), one more system call per file; its openat does not.
  UniqueFd fd(
      ::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | more_flags));
  if (!fd) return std::unexpected(errno);
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(NOT_REGULAR);
  return fd;
}

}  // namespace

void UniqueFd::reset(NativeFile fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

SysResult<UniqueFd> open_read(const std::string& path, Status& status) {
  struct stat st {};
  auto fd = open_stat(path, st);
  if (fd || fd.error() == EISDIR || fd.error() == NOT_REGULAR) status = status_from(st);
  return fd;
}

SysResult<UniqueFd> open_read_entry(const std::string& path, Status& status) {
  struct stat st {};
  auto fd = open_stat(path, st, O_NOFOLLOW);
  if (fd || fd.error() == EISDIR || fd.error() == NOT_REGULAR) status = status_from(st);
  return fd;
}

SysResult<UniqueFd> open_read(const std::string& path, FileFacts& facts) {
  struct stat st {};
  auto fd = open_stat(path, st);
  if (fd || fd.error() == EISDIR || fd.error() == NOT_REGULAR) facts = facts_of(st);
  return fd;
}

[[nodiscard]] SysResult<std::string> read_to_end(NativeFile fd, size_t limit, size_t expected) {
  // The buffer starts at the expected size (one byte more, to see the end) and otherwise
  // grows with the data: most files read this way are small, and the limit only guards
  // against huge ones.
  std::string data;
  size_t got = 0;
  size_t first = std::max<size_t>(256, expected < limit ? expected + 1 : 0);
  while (got <= limit) {
    if (data.size() == got) data.resize(std::min(limit + 1, std::max(first, 2 * got)));
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (expected != 0 && got == expected && got < data.size()) break;
  }
  data.resize(got);
  return data;
}

SysResult<size_t> read_at(NativeFile fd, uint64_t offset, char* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

[[nodiscard]] SysResult<Status> status(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
  return status_from(st);
}

[[nodiscard]] SysResult<Status> link_status(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(errno);
  return status_from(st);
}

SysResult<Status> file_status(NativeFile fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  return status_from(st);
}

bool is_searchable(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

SysResult<bool> owned_by_current_user(const std::string& path, std::optional<uint32_t> sudo_user) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(errno);
  const uid_t euid = ::geteuid();
  uid_t expected = euid;
  if (euid == 0) {
    if (st.st_uid == 0) return true;
    // Running under sudo: the invoking user's files count as the user's own.
    if (sudo_user) expected = static_cast<uid_t>(*sudo_user);
  }
  return st.st_uid == expected;
}

std::optional<std::string> real_path(const std::string& path) {
  auto release = [](char* p) { std::free(p); };
  std::unique_ptr<char, decltype(release)> resolved(::realpath(path.c_str(), nullptr), release);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<std::string> read_link(const std::string& path, size_t max) {
  std::string text(max, '\0');
  ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
  if (n < 0) return std::nullopt;
  text.resize(static_cast<size_t>(n));
  return text;
}

bool visit_directory(const std::string& path,
                     const std::function<bool(std::string_view name)>& visit) {
#if defined(__linux__)
  // The entries as the system hands them out, in batches: opendir(3) does the same, but musl's
  // opens the directory with open(2), whose O_CLOEXEC it sets again with one more call.
  UniqueFd fd(::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return false;
  constexpr size_t BATCH = 2048;  // as musl's opendir
  auto batch = std::make_unique_for_overwrite<char[]>(BATCH);
  while (true) {
    long n = ::syscall(SYS_getdents64, fd.get(), batch.get(), BATCH);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;  // the end, or a failure: readdir(3) ends there too
    for (long at = 0; at < n;) {
      // struct linux_dirent64: d_ino (8 bytes), d_off (8), d_reclen (2), d_type (1), d_name.
      unsigned short length;
      std::memcpy(&length, batch.get() + at + 16, sizeof length);
      std::string_view name(batch.get() + at + 19);
      at += length;
      if (name != "." && name != ".." && !visit(name)) return true;
    }
  }
#else
  auto close = [](DIR* d) { ::closedir(d); };
  std::unique_ptr<DIR, decltype(close)> dir(::opendir(path.c_str()), close);
  if (!dir) return false;
  while (const dirent* e = ::readdir(dir.get())) {
    std::string_view name(e->d_name);
    if (name != "." && name != ".." && !visit(name)) break;
  }
  return true;
#endif
}

std::optional<std::string> current_directory() {
  // A buffer not cleared first: the system writes the path alone, and the run touches no more
  // of the buffer's pages than it holds.
  auto buffer = std::make_unique_for_overwrite<char[]>(PATH_MAX);
  if (::getcwd(buffer.get(), PATH_MAX) == nullptr) return std::nullopt;
  return std::string(buffer.get());
}

}  // namespace fs
