// Terminals on Windows: a console, or the pipe of an MSYS2 or Cygwin pseudo terminal (mintty,
// the terminal of Git for Windows' Bash), which the C runtime's isatty does not recognise.
#include <io.h>
#include <windows.h>

#include <cstddef>
#include <string_view>

#include "term/term.hpp"

namespace term {

namespace {

// Whether `name` is the name of an MSYS2 or Cygwin pty pipe: "\msys-<key>-pty<N>-<direction>"
// or "\cygwin-<key>-pty<N>-<direction>", <direction> naming the master side ("to-master",
// "from-master", with a suffix on newer releases).
bool is_pty_pipe_name(std::wstring_view name) {
  for (std::wstring_view prefix :
       {std::wstring_view(L"\\msys-"), std::wstring_view(L"\\cygwin-")}) {
    if (name.substr(0, prefix.size()) != prefix) continue;
    size_t pty = name.find(L"-pty", prefix.size());
    if (pty == std::wstring_view::npos) return false;
    size_t digits = pty + 4;
    size_t end = digits;
    while (end < name.size() && name[end] >= L'0' && name[end] <= L'9')
      ++end;
    if (end == digits || end >= name.size() || name[end] != L'-') return false;
    std::wstring_view rest = name.substr(end + 1);
    return rest.starts_with(L"to-master") || rest.starts_with(L"from-master");
  }
  return false;
}

bool is_pty_pipe(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_PIPE) return false;
  // FILE_NAME_INFO holds the name's length in bytes, then the name (not NUL-terminated).
  alignas(FILE_NAME_INFO) std::byte buffer[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR)];
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, info, sizeof(buffer))) return false;
  return is_pty_pipe_name(std::wstring_view(info->FileName, info->FileNameLength / sizeof(WCHAR)));
}

}  // namespace

bool is_terminal(int fd) {
  const intptr_t os_handle = ::_get_osfhandle(fd);
  if (os_handle == -1) return false;
  HANDLE handle = reinterpret_cast<HANDLE>(os_handle);
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return true;
  return is_pty_pipe(handle);
}

}  // namespace term
