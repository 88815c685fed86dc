// The file-system layer on Windows: UTF-16 paths, handles opened without keeping anyone else
// from the file, the facts from the handle's information and security descriptor.
//
// Every file is opened with all three share modes (read, write, delete): a running Git that
// rewrites or renames a file while it is read here is never refused. Paths handed out use `/`
// between components; paths taken may use either separator, and those too long for the plain
// form are handed to the system in the long form (`\\?\C:\…`, `\\?\UNC\server\share\…`).
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "fs/fs.hpp"
#include "fs/path.hpp"
#include "text/wide.hpp"

namespace fs {
namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The longest path the plain form takes (MAX_PATH less room for a file name in a directory).
constexpr size_t PLAIN_PATH_MAX = 247;

// The errno that comes nearest to a Windows error.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NOT_READY:
      return ENOENT;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    default:
      return EIO;
  }
}

int last_errno() {
  return errno_of(::GetLastError());
}

// `path` as the system takes it: UTF-16, `\` between components, and the long form for an
// absolute path too long for the plain one.
std::wstring native(const std::string& path) {
  std::string generic = generic_form(path, PathStyle::Windows);
  std::wstring wide = text::widen(generic);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  const size_t root = root_length(generic, PathStyle::Windows);
  if (wide.size() > PLAIN_PATH_MAX && (root == 3 || root > 3)) {
    // The long form takes no "." nor ".." and no `/`: the full path first.
    DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n != 0) {
      std::wstring full(n, L'\0');
      n = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
      if (n != 0 && n < full.size()) {
        full.resize(n);
        wide = full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
      }
    }
  }
  return wide;
}

// A path the system gave, in the program's form.
std::string generic(std::wstring_view path) {
  return generic_form(text::narrow(path), PathStyle::Windows);
}

HANDLE as_handle(NativeFile fd) {
  return reinterpret_cast<HANDLE>(fd);
}

// The handle of `path` for reading what it is: the file, or a link itself (`no_follow`), opened
// with no right to read its data unless `read` is asked for, directories included.
HANDLE open_handle(const std::string& path, DWORD access, bool no_follow) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // needed to open a directory
  if (no_follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return ::CreateFileW(native(path).c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Whether a reparse point is a link as Git for Windows counts one: a symbolic link or a junction
// (mount point). Other reparse points (cloud placeholders, deduplicated files) are their files.
bool is_link_tag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

SysResult<Status> status_of(HANDLE h, bool links) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    // Not a file on a disk (a pipe, a console, a device): no information, and no regular file.
    if (::GetFileType(h) != FILE_TYPE_DISK) return Status{};
    return std::unexpected(last_errno());
  }
  Status st;
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    st.kind = Kind::Other;
  } else if (links && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    bool link = ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
                is_link_tag(tag.ReparseTag);
    st.kind = link                                                      ? Kind::Symlink
              : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Directory
                                                                        : Kind::Regular;
  } else {
    st.kind =
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Directory : Kind::Regular;
  }
  st.size = st.kind == Kind::Regular
                ? (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow
                : 0;
  st.device = info.dwVolumeSerialNumber;
  st.file_id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return st;
}

// The user of the process's token, owned by the returned buffer.
const std::vector<unsigned char>& current_user_sid() {
  static const std::vector<unsigned char> sid = [] {
    std::vector<unsigned char> out;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return out;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
      auto* user = reinterpret_cast<TOKEN_USER*>(buffer.data());
      if (::IsValidSid(user->User.Sid)) {
        const auto* bytes = static_cast<const unsigned char*>(user->User.Sid);
        out.assign(bytes, bytes + ::GetLengthSid(user->User.Sid));
      }
    }
    ::CloseHandle(token);
    return out;
  }();
  return sid;
}

bool is_current_user(PSID sid) {
  const auto& user = current_user_sid();
  return !user.empty() && ::EqualSid(sid, const_cast<unsigned char*>(user.data()));
}

// Whether the process's user is an administrator: a member of Administrators in its token, or,
// running without elevation, in the elevated token linked to it.
bool user_is_administrator() {
  static const bool admin = [] {
    unsigned char buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, buffer, &size)) return false;
    BOOL member = FALSE;
    if (::CheckTokenMembership(nullptr, buffer, &member) && member) return true;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_LINKED_TOKEN linked{};
    DWORD got = 0;
    bool result = false;
    if (::GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &got)) {
      result = ::CheckTokenMembership(linked.LinkedToken, buffer, &member) && member;
      ::CloseHandle(linked.LinkedToken);
    }
    ::CloseHandle(token);
    return result;
  }();
  return admin;
}

// Whether `sid` is one of the accounts that may write anywhere anyway: the system account and
// the Administrators group (what installers and services write belongs to them).
bool is_system_or_administrators(PSID sid) {
  return ::IsWellKnownSid(sid, WinLocalSystemSid) ||
         ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// The facts of trust from the security descriptor of the file open as `h`.
void trust_facts(HANDLE h, FileFacts& facts) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return;  // neither owned nor open to others: nothing is known
  facts.owned_by_user_or_admin = owner != nullptr && ::IsValidSid(owner) &&
                                 (is_current_user(owner) || is_system_or_administrators(owner));
  // No access list lets everyone do everything; otherwise any entry that lets some account
  // other than the user, the system or the administrators write.
  constexpr DWORD WRITES =
      FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;
  if (dacl == nullptr) {
    facts.writable_by_others = true;
  } else {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!::GetAce(dacl, i, &ace)) continue;
      const auto* header = static_cast<ACE_HEADER*>(ace);
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0)
        continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      PSID sid = &allowed->SidStart;
      if ((allowed->Mask & WRITES) != 0 && !is_current_user(sid) &&
          !is_system_or_administrators(sid) && !(owner != nullptr && ::EqualSid(sid, owner)))
        facts.writable_by_others = true;
    }
  }
  ::LocalFree(descriptor);
}

// Opens `path` for reading and tells what it is; `kind` and `file` receive the status and the
// handle's facts even when the open refuses it.
SysResult<UniqueFd> open_checked(const std::string& path, Status& status, FileFacts* facts) {
  DWORD access = GENERIC_READ;  // includes READ_CONTROL, for the security descriptor
  UniqueFd fd(reinterpret_cast<NativeFile>(open_handle(path, access, false)));
  if (!fd) return std::unexpected(last_errno());
  auto st = status_of(as_handle(fd.get()), false);
  if (!st) return std::unexpected(st.error());
  status = *st;
  if (facts != nullptr) {
    *facts = FileFacts{};
    facts->kind = st->kind;
    facts->size = st->size;
    trust_facts(as_handle(fd.get()), *facts);
  }
  if (st->kind == Kind::Directory) return std::unexpected(EISDIR);
  if (st->kind != Kind::Regular) return std::unexpected(NOT_REGULAR);
  return fd;
}

}  // namespace

void UniqueFd::reset(NativeFile fd) {
  if (*this) ::CloseHandle(as_handle(fd_));
  fd_ = fd;
}

SysResult<UniqueFd> open_read(const std::string& path, Status& status) {
  return open_checked(path, status, nullptr);
}

SysResult<UniqueFd> open_read_entry(const std::string& path, Status& status) {
  // No open here leaves a link unfollowed and says so: the entry is looked at first.
  auto own = link_status(path);
  if (!own) return std::unexpected(own.error());
  if (own->kind == Kind::Symlink) return std::unexpected(ELOOP);
  return open_checked(path, status, nullptr);
}

SysResult<UniqueFd> open_read(const std::string& path, FileFacts& facts) {
  Status status;
  return open_checked(path, status, &facts);
}

[[nodiscard]] SysResult<std::string> read_to_end(NativeFile fd, size_t limit, size_t expected) {
  // As on POSIX: the buffer starts at the expected size, one byte more to see the end.
  std::string data;
  size_t got = 0;
  size_t first = std::max<size_t>(256, expected < limit ? expected + 1 : 0);
  while (got <= limit) {
    if (data.size() == got) data.resize(std::min(limit + 1, std::max(first, 2 * got)));
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(as_handle(fd), data.data() + got, want, &n, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF) break;
      return std::unexpected(last_errno());
    }
    if (n == 0) break;
    got += n;
    if (expected != 0 && got == expected && got < data.size()) break;
  }
  data.resize(got);
  return data;
}

SysResult<size_t> read_at(NativeFile fd, uint64_t offset, char* out, size_t size) {
  // The offset goes with each read (OVERLAPPED on a handle opened for synchronous reads): the
  // reads are positioned, as pread's.
  size_t got = 0;
  while (got < size) {
    OVERLAPPED at{};
    const uint64_t position = offset + got;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(as_handle(fd), out + got, want, &n, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return std::unexpected(last_errno());
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

[[nodiscard]] SysResult<Status> status(const std::string& path) {
  Handle h(open_handle(path, FILE_READ_ATTRIBUTES, false));
  if (h.get() == INVALID_HANDLE_VALUE) return std::unexpected(last_errno());
  return status_of(h.get(), false);
}

[[nodiscard]] SysResult<Status> link_status(const std::string& path) {
  Handle h(open_handle(path, FILE_READ_ATTRIBUTES, true));
  if (h.get() == INVALID_HANDLE_VALUE) return std::unexpected(last_errno());
  return status_of(h.get(), true);
}

SysResult<Status> file_status(NativeFile fd) {
  return status_of(as_handle(fd), false);
}

bool is_searchable(const std::string& path) {
  return is_directory(path);
}

SysResult<bool> owned_by_current_user(const std::string& path, std::optional<uint32_t>) {
  // The owner as the path's security descriptor names it (GetNamedSecurityInfoW, as Git for
  // Windows asks).
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = native(path);
  DWORD error = ::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                        &owner, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return std::unexpected(errno_of(error));
  // A file system without owners (FAT) names Everyone, or nobody: that is not the user.
  bool owned = owner != nullptr && ::IsValidSid(owner) &&
               (is_current_user(owner) ||
                (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) && user_is_administrator()));
  ::LocalFree(descriptor);
  return owned;
}

std::optional<std::string> real_path(const std::string& path) {
  Handle h(open_handle(path, FILE_READ_ATTRIBUTES, false));
  if (h.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  // The longest path Windows has (32,767 characters), so that one call does.
  std::wstring final_path(32768, L'\0');
  DWORD n =
      ::GetFinalPathNameByHandleW(h.get(), final_path.data(), static_cast<DWORD>(final_path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= final_path.size()) return std::nullopt;
  final_path.resize(n);
  // `\\?\C:\…` or `\\?\UNC\server\share\…`: the generic form drops the prefix.
  return generic(final_path);
}

std::optional<std::string> read_link(const std::string& path, size_t max) {
  // The text of a symbolic link, from its reparse data; a junction's target is no text Git
  // wrote, and is not read.
  Handle h(open_handle(path, FILE_READ_ATTRIBUTES, true));
  if (h.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!::DeviceIoControl(h.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &got, nullptr))
    return std::nullopt;
  // The symbolic link's reparse data: tag, lengths, then the substitute and print names.
  struct SymlinkData {
    DWORD tag;
    WORD data_length, reserved;
    WORD substitute_offset, substitute_length, print_offset, print_length;
    ULONG flags;
  };
  if (got < sizeof(SymlinkData)) return std::nullopt;
  SymlinkData head;
  std::memcpy(&head, buffer.data(), sizeof head);
  if (head.tag != IO_REPARSE_TAG_SYMLINK) return std::nullopt;
  const size_t names = sizeof(SymlinkData);
  const size_t offset = names + head.print_offset, length = head.print_length;
  if (offset + length > got || length % 2 != 0) return std::nullopt;
  std::wstring target(length / 2, L'\0');
  std::memcpy(target.data(), buffer.data() + offset, length);
  std::string text = generic(target);
  if (text.size() > max) text.resize(max);
  return text;
}

bool visit_directory(const std::string& path,
                     const std::function<bool(std::string_view name)>& visit) {
  std::wstring pattern = native(path);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    std::string name = text::narrow(entry.cFileName);
    if (name != "." && name != ".." && !visit(name)) break;
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return true;
}

std::optional<std::string> current_directory() {
  DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring cwd(n, L'\0');
  n = ::GetCurrentDirectoryW(n, cwd.data());
  if (n == 0 || n >= cwd.size()) return std::nullopt;
  cwd.resize(n);
  return generic(cwd);
}

}  // namespace fs
