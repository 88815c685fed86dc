// The opener on Windows: the command line handed to a BROWSER program gives each argument back
// whole to the program's C runtime, the address one argument; the shell's open verb gets the
// address as it is; a failed start is one line with the system's reason.
#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser.hpp"
#include "browser/command_line.hpp"

namespace {

// The folder of this test program, where the stub browser is built too.
std::wstring own_folder() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::wstring temp_file(const wchar_t* prefix) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t file[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, folder);
  ::GetTempFileNameW(folder, prefix, 0, file);
  ::DeleteFileW(file);
  return file;
}

// The arguments the stub wrote to `output`, once it has (the opener does not wait for the
// program it starts); nullopt when nothing came within 30 seconds.
std::optional<std::vector<std::string>> stub_arguments(const std::wstring& output) {
  for (int waited = 0; waited < 300; ++waited) {
    HANDLE file = ::CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      std::string content;
      char buffer[4096];
      DWORD got = 0;
      while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        content.append(buffer, got);
      ::CloseHandle(file);
      ::DeleteFileW(output.c_str());
      std::vector<std::string> arguments;
      for (size_t start = 0; start < content.size();) {
        const size_t end = content.find('\0', start);
        arguments.push_back(content.substr(start, end - start));
        start = end + 1;
      }
      return arguments;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// Sets the environment for a run of the opener and puts it back afterwards: BROWSER as given
// (unset for nullopt), the stub's folder first on PATH, the stub's output file.
class Environment {
 public:
  explicit Environment(const std::optional<std::wstring>& browser) {
    keep(L"BROWSER");
    keep(L"PATH");
    keep(L"QUARVEL_STUB_OUTPUT");
    ::SetEnvironmentVariableW(L"BROWSER", browser ? browser->c_str() : nullptr);
    const std::wstring path = own_folder() + L";" + kept_[1].second.value_or(L"");
    ::SetEnvironmentVariableW(L"PATH", path.c_str());
    ::SetEnvironmentVariableW(L"QUARVEL_STUB_OUTPUT", output.c_str());
  }
  ~Environment() {
    for (const auto& [name, value] : kept_)
      ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    ::DeleteFileW(output.c_str());
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  const std::wstring output = temp_file(L"qvb");

 private:
  void keep(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD n = ::GetEnvironmentVariableW(name, value, 32768);
    kept_.emplace_back(name, n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND
                                 ? std::nullopt
                                 : std::optional<std::wstring>(std::wstring(value, n)));
  }
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> kept_;
};

// What CommandLineToArgvW, which splits as the C runtime does, makes of a command line.
std::vector<std::wstring> split(const std::wstring& line) {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out(words, words + count);
  ::LocalFree(words);
  return out;
}

TEST(WindowsCommandLine, EachWordComesBackWhole) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"browser", L"https://github.com/o/r"},
      {L"C:\\Program Files\\A Browser\\browser.exe", L"two words", L""},
      {L"b", L"a\"b", L"\"", L"\"\""},
      {L"b", L"trailing\\", L"two\\\\", L"\\\\\"", L"a\\b\\\\c"},
      {L"b", L"tab\there", L"new\nline", L"\\ \\"},
      {L"b", L"J\u00f6rg", L"%s", L"^&|<>", L"--url=https://x/?a=1&b=\"2\""},
  };
  for (const auto& words : cases) {
    const std::wstring line = browser::windows_command_line(words);
    SCOPED_TRACE(testing::Message() << "command line of " << words.size() << " words");
    EXPECT_EQ(split(line), words);
  }
}

TEST(WindowsBrowser, BrowserProgramsGetTheAddressAsOneArgument) {
  const std::string address = "https://github.com/owner/repo/commit/0123abcd";
  struct Case {
    const wchar_t* browser;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {L"browser_stub", {address}},
      {L"browser_stub --new-tab %s", {"--new-tab", address}},
      {L"browser_stub --url=%s --x", {"--url=" + address, "--x"}},
      {L"browser_stub a\"b c\\ x\\\"y %%s", {"a\"b", "c\\", "x\\\"y", "%s", address}},
      {L"no-such-browser:browser_stub.exe", {address}},  // the first is not found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "BROWSER=" << std::string(c.browser, c.browser + wcslen(c.browser)));
    Environment environment(c.browser);
    ASSERT_TRUE(browser::open(address).has_value());
    EXPECT_EQ(stub_arguments(environment.output), c.arguments);
  }
}

TEST(WindowsBrowser, FailedStartIsOneLineWithTheSystemsReason) {
  // A file named like a program that is none: found on PATH, refused by CreateProcessW.
  const std::wstring folder = temp_file(L"qvf");
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring fake = folder + L"\\not_a_program.exe";
  HANDLE file = ::CreateFileW(fake.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, "not a program\n", 14, &written, nullptr);
  ::CloseHandle(file);
  {
    Environment environment(L"not_a_program");
    wchar_t path[32768];
    const DWORD n = ::GetEnvironmentVariableW(L"PATH", path, 32768);
    ::SetEnvironmentVariableW(L"PATH", (folder + L";" + std::wstring(path, n)).c_str());
    auto opened = browser::open("https://github.com/owner/repo");
    ASSERT_FALSE(opened.has_value());
    const std::string message = opened.error().message().str();
    EXPECT_TRUE(message.starts_with("failed to start browser: not_a_program: ")) << message;
    EXPECT_TRUE(message.ends_with("(os error 193)")) << message;  // ERROR_BAD_EXE_FORMAT
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
  }
  ::DeleteFileW(fake.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

// Without BROWSER the shell's open verb is asked: with the stub registered as the handler of
// https, it receives the address. The stub is registered through HKEY_CLASSES_ROOT, whose
// handler Wine's shell reads (the user's Software\Classes, which Windows would read first, is
// not looked at there), and the handler before it is put back afterwards.
TEST(WindowsBrowser, ShellOpenVerbGetsTheAddress) {
  const wchar_t* key = L"https\\shell\\open\\command";
  HKEY handle = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  std::optional<std::wstring> previous;
  wchar_t value[2048];
  DWORD size = sizeof(value);
  DWORD type = 0;
  if (::RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    previous = std::wstring(value, size / sizeof(wchar_t)).c_str();
  }
  auto set = [&](const std::wstring& command) {
    return ::RegSetValueExW(handle, nullptr, 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(command.c_str()),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  };
  ASSERT_EQ(set(L"\"" + own_folder() + L"\\browser_stub.exe\" \"%1\""), ERROR_SUCCESS);
  const std::string address = "https://github.com/owner/repo/commit/89abcdef";
  std::optional<std::vector<std::string>> got;
  {
    Environment environment(std::nullopt);
    auto opened = browser::open(address);
    if (opened) got = stub_arguments(environment.output);
    if (previous) {
      set(*previous);
    } else {
      ::RegDeleteValueW(handle, nullptr);
    }
    ::RegCloseKey(handle);
    ASSERT_TRUE(opened.has_value()) << opened.error().message().str();
  }
  EXPECT_EQ(got, std::vector<std::string>{address});
}

}  // namespace
