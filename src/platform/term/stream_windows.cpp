// The standard streams on Windows. A process may start without standard handles (a GUI
// parent, or a handle closed by a POSIX-style parent): the C runtime then has no descriptor
// behind stdin, stdout or stderr, and the stream is reopened on NUL. A console is written in
// UTF-16 (WriteConsoleW); everything else gets the bytes.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "term/stream.hpp"
#include "text/wide.hpp"

namespace term {

namespace {

bool has_handle(std::FILE* stream) {
  const int fd = ::_fileno(stream);
  return fd >= 0 && ::_get_osfhandle(fd) >= 0;
}

// The console behind `fd`, or null when it is none (a file, a pipe, an MSYS2 pty, closed).
HANDLE console(int fd, DWORD& mode) {
  const intptr_t handle = fd < 0 ? -1 : ::_get_osfhandle(fd);
  if (handle == -1 || handle == -2) return nullptr;
  HANDLE h = reinterpret_cast<HANDLE>(handle);
  return ::GetConsoleMode(h, &mode) ? h : nullptr;
}

bool write_console(HANDLE handle, std::string_view text) {
  // What is no UTF-8 becomes U+FFFD.
  const std::wstring wide = ::text::widen(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    // Older consoles refuse a single write much over 64 KiB.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0) {
      errno = EIO;
      return false;
    }
    rest.remove_prefix(written);
  }
  return true;
}

void switch_on_escapes(int fd) {
  DWORD mode = 0;
  HANDLE handle = console(fd, mode);
  if (handle != nullptr && !(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    // Refused by consoles before Windows 10, which then stay without colours.
    ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

}  // namespace

void prepare_standard_streams() {
  struct Standard {
    std::FILE* stream;
    const char* mode;
  };
  for (const Standard& s :
       {Standard{stdin, "rb"}, Standard{stdout, "wb"}, Standard{stderr, "wb"}}) {
    if (!has_handle(s.stream) && std::freopen("NUL", s.mode, s.stream) == nullptr) std::abort();
  }
  // Line feeds as written: the text mode's CR LF is not what a pipe to Git Bash, or a file
  // compared with one made elsewhere, expects.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  switch_on_escapes(1);
  switch_on_escapes(2);
}

bool write(int fd, std::string_view text) {
  DWORD mode = 0;
  if (HANDLE handle = console(fd, mode)) return write_console(handle, text);
  while (!text.empty()) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(text.size(), 1u << 30));
    const int n = ::_write(fd, text.data(), chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool write(std::FILE* stream, std::string_view text) {
  DWORD mode = 0;
  HANDLE handle = console(::_fileno(stream), mode);
  if (handle == nullptr) return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && write_console(handle, text);
}

bool may_write_escapes(int fd) {
  DWORD mode = 0;
  return console(fd, mode) == nullptr || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

StreamLock::StreamLock(std::FILE* stream) : stream_(stream) {
  ::_lock_file(stream_);
}

StreamLock::~StreamLock() {
  ::_unlock_file(stream_);
}

}  // namespace term
