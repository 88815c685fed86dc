// The readers' only way to the file system (the Git reader's and the ssh configuration
// reader's): owned descriptors, opening a file for reading, reading a small file whole,
// positioned reads of a large one, and the facts about a path the readers need (its kind, its
// owner, who may write to it, its real path, a symlink's text, a directory's entries).
//
// Failures are reported as the errno value, so that each caller decides which of them mean
// "not there" and words its own message.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace fs {

/// A value, or the errno of the system call that failed.
template <class T>
using SysResult = std::expected<T, int>;

/// A file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  /// Gives up ownership without closing.
  [[nodiscard]] int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes the descriptor held (if any) and takes `fd`.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

/// Whether `error` says that a path does not exist (ENOENT, or ENOTDIR for a component that is
/// no directory).
[[nodiscard]] bool is_missing(int error);

/// What open_read reports for a path that is neither a regular file nor a directory: a FIFO, a
/// device or a socket, whose reading could block forever or act on a device. No errno is
/// negative.
inline constexpr int NOT_REGULAR = -1;

/// The description of an error of this layer: strerror's text, or "not a regular file" for
/// NOT_REGULAR.
[[nodiscard]] text::Message describe(int error);

/// describe(error) followed by " (os error N)" for a system error, as err::os_error_text.
[[nodiscard]] text::Message error_text(int error);

/// Opens `path` read-only (close-on-exec) and checks what it is. Every file the reader reads
/// is opened here. The open itself cannot block (a FIFO without a writer) nor make a terminal
/// the controlling one; a directory yields EISDIR and anything else that is not a regular file
/// NOT_REGULAR, so that only regular files are ever read. The descriptor keeps O_NONBLOCK,
/// which does not change reads of a regular file. The second form also yields the fstat(2).
[[nodiscard]] SysResult<UniqueFd> open_read(const std::string& path);
[[nodiscard]] SysResult<UniqueFd> open_read(const std::string& path, struct stat& st);

/// Reads `fd` to its end, or until more than `limit` bytes have arrived (a caller tells an
/// oversized file by the size). `expected` is the size fstat(2) gave, 0 when unknown: the
/// buffer starts at that size, and a read that stops short exactly there is taken as the end,
/// which saves the final read that would return nothing.
[[nodiscard]] SysResult<std::string> read_to_end(int fd, size_t limit, size_t expected = 0);

/// Opens `path` and reads it as read_to_end does.
[[nodiscard]] SysResult<std::string> read_small_file(const std::string& path, size_t limit);

/// Reads up to `size` bytes at `offset` of `fd` into `out` without moving the file offset;
/// fewer only at the end of the file. Yields the number of bytes read.
[[nodiscard]] SysResult<size_t> read_at(int fd, uint64_t offset, char* out, size_t size);

/// stat(2) (following symlinks) and lstat(2) (not following the last one) of `path`.
[[nodiscard]] SysResult<struct stat> status(const std::string& path);
[[nodiscard]] SysResult<struct stat> link_status(const std::string& path);
/// fstat(2) of the file open on `fd`.
[[nodiscard]] SysResult<struct stat> file_status(int fd);

/// What a reader needs to know of a file before it trusts what the file holds, in terms every
/// system has. (POSIX: the owner is the process's real user id or root, and "others" are the
/// file's group and everyone else, write permission bits 022.)
struct FileFacts {
  enum class Kind { Regular, Directory, Other };
  Kind kind = Kind::Other;
  uint64_t size = 0;                    // in bytes; a regular file's size is its length
  bool owned_by_user_or_admin = false;  // the process's own user, or the administrator (root)
  bool writable_by_others = false;      // someone besides the owner may change it
};

/// open_read, and `facts` receives the facts of the file opened (also when open_read yields
/// EISDIR or NOT_REGULAR: the file was opened and looked at then).
[[nodiscard]] SysResult<UniqueFd> open_read(const std::string& path, FileFacts& facts);

/// Whether `path` names a directory (symlinks followed).
[[nodiscard]] bool is_directory(const std::string& path);

/// Whether `path` names an entry of its directory, whatever the entry is: a symlink counts
/// whether or not its target exists.
[[nodiscard]] bool entry_exists(const std::string& path);

/// Whether `path` names an existing regular file (symlinks followed).
[[nodiscard]] bool is_regular_file(const std::string& path);

/// Whether `path` is a directory the process may search (access(2) with X_OK).
[[nodiscard]] bool is_searchable(const std::string& path);

/// The owner of `path` itself (a symlink by its own owner).
[[nodiscard]] SysResult<uid_t> owner_of(const std::string& path);

/// The canonical absolute form of `path` (symlinks, "." and ".." resolved); nullopt when it
/// cannot be resolved.
[[nodiscard]] std::optional<std::string> real_path(const std::string& path);

/// The text of the symlink at `path`, cut to its first `max` bytes; nullopt when it is no
/// symlink or cannot be read.
[[nodiscard]] std::optional<std::string> read_link(const std::string& path, size_t max);

/// The names in directory `path` ("." and ".." left out), in no particular order; empty when
/// it cannot be read.
[[nodiscard]] std::vector<std::string> list_directory(const std::string& path);
/// Calls `visit` with the name of each entry of the directory `path` (not "." and ".."), in the
/// order the system gives them, until it returns false. Nothing is held but the name at hand.
/// False, and no call, when the directory cannot be opened.
bool visit_directory(const std::string& path,
                     const std::function<bool(std::string_view name)>& visit);

/// The current working directory, nullopt when it cannot be obtained.
[[nodiscard]] std::optional<std::string> current_directory();

/// Opens `path` read-only. Yields nullopt when it does not exist (ENOENT,
/// ENOTDIR), an error naming the path for every other failure.
[[nodiscard]] err::Result<std::optional<UniqueFd>> open_readonly(const std::string& path);
/// As above, and `st` receives the file's fstat(2) (a regular file's).
[[nodiscard]] err::Result<std::optional<UniqueFd>> open_readonly(const std::string& path,
                                                                 struct stat& st);

}  // namespace fs
