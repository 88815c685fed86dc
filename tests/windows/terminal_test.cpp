// Terminals on Windows: the pipes of MSYS2 and Cygwin pseudo terminals (mintty) count, by their
// names; other pipes, files and closed descriptors do not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "term/term.hpp"

namespace {

// A C runtime descriptor on the client end of a new named pipe `name`, -1 when the pipe cannot
// be made. The server end is returned in `server` (to be closed by the caller).
int pipe_descriptor(const std::wstring& name, HANDLE& server) {
  const std::wstring path = L"\\\\.\\pipe\\" + name;
  server = ::CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0,
                              nullptr);
  if (server == INVALID_HANDLE_VALUE) return -1;
  HANDLE client = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  if (client == INVALID_HANDLE_VALUE) return -1;
  return ::_open_osfhandle(reinterpret_cast<intptr_t>(client), _O_RDWR);
}

TEST(WindowsTerminal, PtyPipesOfMsysAndCygwinAreTerminals) {
  struct Case {
    const wchar_t* name;
    bool terminal;
  };
  const Case cases[] = {
      {L"msys-1888ae32e00d56aa-pty0-to-master", true},
      {L"msys-1888ae32e00d56aa-pty12-from-master", true},
      {L"cygwin-e022582115c10879-pty3-to-master", true},
      {L"msys-1888ae32e00d56aa-pty0-to-master-nat", true},
      {L"msys-1888ae32e00d56aa-pty-to-master", false},  // no number
      {L"msys-1888ae32e00d56aa-ptyx-to-master", false},
      {L"msys-1888ae32e00d56aa-pty0-echoloop", false},
      {L"msys-1888ae32e00d56aa-lpc", false},
      {L"quarvel-test-pty0-to-master", false},  // neither MSYS2 nor Cygwin
      {L"plain-pipe", false},
  };
  for (const Case& c : cases) {
    HANDLE server = INVALID_HANDLE_VALUE;
    const int fd = pipe_descriptor(c.name, server);
    ASSERT_GE(fd, 0) << "cannot make the pipe";
    // Wine answers FileNameInfo for a pipe with its name as Windows does; where it did not,
    // no pipe would count and the true rows fail.
    EXPECT_EQ(term::is_terminal(fd), c.terminal);
    ::_close(fd);
    ::CloseHandle(server);
  }
}

TEST(WindowsTerminal, FilesAndClosedDescriptorsAreNot) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t file[MAX_PATH + 1];
  ASSERT_NE(::GetTempPathW(MAX_PATH + 1, folder), 0u);
  ASSERT_NE(::GetTempFileNameW(folder, L"qv", 0, file), 0u);
  const int fd = ::_wopen(file, _O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(term::is_terminal(fd));
  ::_close(fd);
  ::DeleteFileW(file);
  EXPECT_FALSE(term::is_terminal(fd));  // now closed
  EXPECT_FALSE(term::is_terminal(-1));
}

}  // namespace
