// The argument vector on Windows: a child started with a UTF-16 command line hands out each
// argument as UTF-8, split as the C runtime splits a command line (quotes, backslashes).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Runs ARGUMENTS_CHILD with its own name, quoted, and `arguments` as its command line; returns
// what it wrote.
std::string run_child(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return "<no pipe>";
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  const std::string child = ARGUMENTS_CHILD;
  std::wstring command_line = L"\"" + std::wstring(child.begin(), child.end()) + L"\"" + arguments;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
    ::CloseHandle(read_end);
    ::CloseHandle(write_end);
    return "<no child>";
  }
  ::CloseHandle(write_end);
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got > 0)
    out.append(buffer, got);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  ::CloseHandle(read_end);
  return out;
}

TEST(WindowsArguments, TheCommandLineIsSplitAndHandedOutAsUtf8) {
  struct Case {
    const char* what;
    const wchar_t* arguments;  // after the program's name
    std::string expected;      // after the program's name, each argument and a NUL
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"none", L"", ""s},
      {"plain words", L" -o --commit", "-o\0--commit\0"s},
      {"quoted blank", L" \"two words\" \"\"", "two words\0\0"s},
      {"backslashes before a quote", L" a\\\\\"b c\" d\\e", "a\\b c\0d\\e\0"s},
      {"escaped quote", L" \\\"x\\\"", "\"x\"\0"s},
      {"non-ASCII", L" J\u00f6rg \u65e5\u672c \xd83d\xde00",
       "J\xc3\xb6rg\0\xe6\x97\xa5\xe6\x9c\xac\0\xf0\x9f\x98\x80\0"s},
      {"unpaired surrogate", L" a\xd800z", "a\xef\xbf\xbdz\0"s},
  };
  const std::string self = ARGUMENTS_CHILD + "\0"s;
  for (const Case& c : cases)
    EXPECT_EQ(run_child(c.arguments), self + c.expected) << c.what;
}

}  // namespace
