// Started by the console tests on a pseudo console, as the program is started on a console:
// standard output on the console's screen buffer (CONOUT$), its virtual-terminal processing
// off. Makes its standard streams ready as the program does, writes a line that is not ASCII
// through term::write, and reports to the file named by QUARVEL_CONSOLE_REPORT whether escape
// sequences may be written ("<vt>" or "<novt>") before start-up and after it, and what the
// console's first row shows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "term/stream.hpp"

int main() {
  HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) return 2;
  ::SetConsoleMode(console, mode & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING});
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(console), _O_WRONLY);
  if (fd < 0 || ::_dup2(fd, 1) != 0) return 3;
  ::SetStdHandle(STD_OUTPUT_HANDLE, console);

  const bool escapes_before = term::may_write_escapes(1);
  term::prepare_standard_streams();
  const bool escapes = term::may_write_escapes(1);
  ::SetConsoleCursorPosition(console, COORD{0, 0});
  const bool written =
      term::write(stdout, "J\xc3\xb6rg \xe2\x86\x92 \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1\n");
  wchar_t row[12];
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(console, row, 12, COORD{0, 0}, &read);

  std::string report = escapes_before ? "<vt>" : "<novt>";
  report += escapes ? "<vt>" : "<novt>";
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, row, static_cast<int>(read), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, row, static_cast<int>(read), utf8.data(), size, nullptr,
                        nullptr);
  report += utf8;
  const char* path = std::getenv("QUARVEL_CONSOLE_REPORT");
  std::FILE* out = path ? std::fopen(path, "wb") : nullptr;
  if (out == nullptr) return 4;
  std::fwrite(report.data(), 1, report.size(), out);
  std::fclose(out);
  return written ? 0 : 1;
}
