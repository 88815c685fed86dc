// Writing on Windows: a console receives the characters of UTF-8 text (WriteConsoleW), a file
// the bytes; escape sequences are allowed on a console only with its virtual-terminal
// processing on, which start-up switches on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "term/stream.hpp"

namespace {

TEST(WindowsConsole, FilesGetTheBytes) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  ASSERT_NE(::GetTempPathW(MAX_PATH + 1, folder), 0u);
  ASSERT_NE(::GetTempFileNameW(folder, L"qvc", 0, path), 0u);
  const std::string text = "J\xc3\xb6rg\n\xff\x1b[31mred\x1b[0m\n";
  std::FILE* stream = ::_wfopen(path, L"wb");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(term::may_write_escapes(::_fileno(stream)));
  ASSERT_TRUE(term::write(stream, text));
  // The descriptor writes straight to the file, ahead of what the stream still holds.
  ASSERT_TRUE(term::write(::_fileno(stream), text.substr(0, 6)));
  std::fclose(stream);
  stream = ::_wfopen(path, L"rb");
  ASSERT_NE(stream, nullptr);
  std::string back(64, '\0');
  back.resize(std::fread(back.data(), 1, back.size(), stream));
  std::fclose(stream);
  ::DeleteFileW(path);
  // The descriptor's write went straight to the file, the stream's when it was closed.
  EXPECT_EQ(back, text.substr(0, 6) + text);
}

// Runs CONSOLE_CHILD on a new pseudo console and returns its report (console_child.cpp), or
// nullopt when there is no pseudo console.
std::optional<std::string> run_on_pseudo_console() {
  HANDLE input_read = nullptr, input_write = nullptr, output_read = nullptr, output_write = nullptr;
  if (!::CreatePipe(&input_read, &input_write, nullptr, 0)) return std::nullopt;
  if (!::CreatePipe(&output_read, &output_write, nullptr, 0)) return std::nullopt;
  HPCON console = nullptr;
  if (FAILED(::CreatePseudoConsole(COORD{100, 10}, input_read, output_write, 0, &console))) {
    return std::nullopt;
  }
  ::CloseHandle(input_read);
  ::CloseHandle(output_write);
  // Whatever the console renders is read and dropped, so that it never blocks on a full pipe.
  std::thread drain([output_read] {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(output_read, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    }
  });
  wchar_t folder[MAX_PATH + 1];
  wchar_t report[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, folder);
  ::GetTempFileNameW(folder, L"qvr", 0, report);
  ::SetEnvironmentVariableW(L"QUARVEL_CONSOLE_REPORT", report);
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  ::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size);
  ::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                              console, sizeof(console), nullptr, nullptr);
  const std::string child = CONSOLE_CHILD;
  std::wstring command_line = L"\"" + std::wstring(child.begin(), child.end()) + L"\"";
  PROCESS_INFORMATION process{};
  DWORD status = 99;
  if (::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                       EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                       &process)) {
    ::WaitForSingleObject(process.hProcess, 60000);
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  }
  ::ClosePseudoConsole(console);
  drain.join();
  ::CloseHandle(output_read);
  ::CloseHandle(input_write);
  ::DeleteProcThreadAttributeList(startup.lpAttributeList);
  std::string out = "status " + std::to_string(status) + ": ";
  if (std::FILE* file = ::_wfopen(report, L"rb")) {
    char buffer[256];
    out.append(buffer, std::fread(buffer, 1, sizeof(buffer), file));
    std::fclose(file);
  }
  ::DeleteFileW(report);
  return out;
}

// A program on a console: escape sequences are not for it until start-up has switched its
// virtual-terminal processing on; text that is not ASCII reaches it as characters (written as
// bytes, the console would read them in its code page).
TEST(WindowsConsole, ProgramOnAConsoleShowsItsText) {
  const std::optional<std::string> report = run_on_pseudo_console();
  if (!report) GTEST_SKIP() << "no pseudo console (CreatePseudoConsole failed)";
  EXPECT_EQ(
      *report,
      "status 0: <novt><vt>J\xc3\xb6rg \xe2\x86\x92 \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1");
}

}  // namespace
