// The readers' only way to the file system (the Git reader's and the ssh configuration
// reader's): owned files, opening a file for reading, reading a small file whole, positioned
// reads of a large one, and the facts about a path the readers need (its kind, its size, whether
// it belongs to the user, who may write to it, its real path, a symlink's text, a directory's
// entries), and the shape of the system's paths (path.hpp).
//
// Each system has its file (fs_posix.cpp, fs_windows.cpp); what they share is here and in
// fs.cpp. Paths are UTF-8 everywhere in the program; on Windows they are converted to UTF-16
// at the calls, and the paths this layer hands out use `/` between components.
//
// Failures are reported as an errno value (on Windows, the system's error translated to the
// nearest one), so that each caller decides which of them mean "not there" and words its own
// message.
#pragma once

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

/// What the system names an open file by: a descriptor on POSIX, a HANDLE's value on Windows.
#ifdef _WIN32
using NativeFile = std::intptr_t;
#else
using NativeFile = int;
#endif
/// No file: -1, which is also INVALID_HANDLE_VALUE.
inline constexpr NativeFile NO_FILE = -1;

/// An open file, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(NativeFile fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  [[nodiscard]] NativeFile get() const { return fd_; }
#ifdef _WIN32
  explicit operator bool() const {
    return fd_ != NO_FILE && fd_ != 0;
  }
#else
  explicit operator bool() const {
    return fd_ >= 0;
  }
#endif
  /// Gives up ownership without closing.
  [[nodiscard]] NativeFile release() {
    NativeFile fd = fd_;
    fd_ = NO_FILE;
    return fd;
  }
  /// Closes the file held (if any) and takes `fd`.
  void reset(NativeFile fd = NO_FILE);

 private:
  NativeFile fd_ = NO_FILE;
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

/// What a path names.
enum class Kind {
  Regular,
  Directory,
  Symlink,  // only from link_status: a symbolic link (on Windows, also a junction)
  Other,    // a FIFO, a device, a socket
};

/// The kind, size and identity of a file.
struct Status {
  Kind kind = Kind::Other;
  uint64_t size = 0;  // in bytes; a regular file's size is its length
  // The file system the file lies on and the file's number there: two paths name the same file
  // when both agree (and are not both zero). POSIX: st_dev and st_ino; Windows: the volume's
  // serial number and the file index.
  uint64_t device = 0;
  uint64_t file_id = 0;
};

/// Opens `path` read-only (close-on-exec) and checks what it is. Every file the reader reads
/// is opened here. The open itself cannot block (a FIFO without a writer) nor make a terminal
/// the controlling one; a directory yields EISDIR and anything else that is not a regular file
/// NOT_REGULAR, so that only regular files are ever read. On POSIX the descriptor keeps
/// O_NONBLOCK, which does not change reads of a regular file; on Windows the file is shared
/// for reading, writing and deletion, so that a running Git is never kept from its files. The
/// second form also yields the status of the file opened (also with EISDIR and NOT_REGULAR).
[[nodiscard]] SysResult<UniqueFd> open_read(const std::string& path);
[[nodiscard]] SysResult<UniqueFd> open_read(const std::string& path, Status& status);

/// open_read(path, status) of the entry `path` names itself: when that is a symbolic link it is
/// not followed, and the open fails with ELOOP (as it does for too many links on the way). A
/// reader that takes a link otherwise than its target learns so without a look at the entry
/// before every open.
[[nodiscard]] SysResult<UniqueFd> open_read_entry(const std::string& path, Status& status);

/// Reads `fd` to its end, or until more than `limit` bytes have arrived (a caller tells an
/// oversized file by the size). `expected` is the size the file's status gave, 0 when unknown:
/// the buffer starts at that size, and a read that stops short exactly there is taken as the
/// end, which saves the final read that would return nothing.
[[nodiscard]] SysResult<std::string> read_to_end(NativeFile fd, size_t limit, size_t expected = 0);

/// Opens `path` and reads it as read_to_end does.
[[nodiscard]] SysResult<std::string> read_small_file(const std::string& path, size_t limit);

/// Reads up to `size` bytes at `offset` of `fd` into `out` without moving the file offset;
/// fewer only at the end of the file. Yields the number of bytes read.
[[nodiscard]] SysResult<size_t> read_at(NativeFile fd, uint64_t offset, char* out, size_t size);

/// The status of `path` with symlinks followed, and of `path` itself (a symlink as Symlink).
[[nodiscard]] SysResult<Status> status(const std::string& path);
[[nodiscard]] SysResult<Status> link_status(const std::string& path);
/// The status of the file open as `fd`.
[[nodiscard]] SysResult<Status> file_status(NativeFile fd);

/// What a reader needs to know of a file before it trusts what the file holds, in terms every
/// system has. (POSIX: the owner is the process's real user id or root, and "others" are the
/// file's group and everyone else, write permission bits 022.)
///
/// Windows: the owner is the process's user, or the Administrators group or the system account
/// (which own what elevated installers and services write); "others" are any other account or
/// group the file's access list lets write to it.
struct FileFacts {
  using Kind = fs::Kind;  // never Symlink: the facts are those of the file opened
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

/// Whether `path` is a directory the process may search (POSIX: access(2) with X_OK; Windows:
/// a directory, as Windows has no right to search one that it checks for every user).
[[nodiscard]] bool is_searchable(const std::string& path);

/// Whether `path` belongs to the user the process runs as, as Git judges the paths of a
/// repository before it trusts its configuration.
///
/// POSIX: the owner of the path itself (a symlink by its own owner) is the effective user; when
/// that is root, root's own paths count, and so do those of `sudo_user` (the user id in
/// SUDO_UID: the user who ran sudo) when given.
///
/// Windows (as Git for Windows judges it; `sudo_user` has no meaning there): the owner is the
/// user of the process's token, or the Administrators group when the user is an administrator
/// (elevated or not: files an elevated process writes belong to that group). A file system that
/// records no owners (FAT: the owner reads as Everyone, or as nobody) makes no path the user's.
[[nodiscard]] SysResult<bool> owned_by_current_user(const std::string& path,
                                                    std::optional<uint32_t> sudo_user);

/// The canonical absolute form of `path` (symlinks, "." and ".." resolved); nullopt when it
/// cannot be resolved. On Windows: the final path of the file opened (`C:/…`, or `//server/share/…`
/// for a share), without the `\\?\` prefix, with `/` between components.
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

/// The current working directory, nullopt when it cannot be obtained (on Windows with `/`
/// between components).
[[nodiscard]] std::optional<std::string> current_directory();

/// Opens `path` read-only. Yields nullopt when it does not exist (ENOENT,
/// ENOTDIR), an error naming the path for every other failure.
[[nodiscard]] err::Result<std::optional<UniqueFd>> open_readonly(const std::string& path);
/// As above, and `status` receives the file's status (a regular file's).
[[nodiscard]] err::Result<std::optional<UniqueFd>> open_readonly(const std::string& path,
                                                                 Status& status);

}  // namespace fs
