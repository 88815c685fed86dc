// The opener of Windows: the commands of BROWSER, as on other systems (found on PATH, started
// with CreateProcessW), then the shell's "open" verb for the address, which starts whatever
// the user chose for https.
#include <windows.h>
// After <windows.h>, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser.hpp"
#include "command_line.hpp"
#include "commands.hpp"
#include "launch_services.hpp"
#include "log/log.hpp"
#include "os/env.hpp"
#include "text/message.hpp"
#include "text/wide.hpp"
#include "url.hpp"

namespace browser {
namespace {

// The system's description of Win32 error `code`, shown as outside text is, and the number:
// "<description> (os error <code>)", as err::os_error_text writes a C library's error.
text::Message system_reason(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view description(buffer, buffer ? length : 0);
  // The system's texts end in a full stop and a line break; a line of ours goes on after it.
  while (!description.empty() && (description.back() == L'\r' || description.back() == L'\n' ||
                                  description.back() == L' ' || description.back() == L'.')) {
    description.remove_suffix(1);
  }
  std::string reason = description.empty() ? "unknown error" : ::text::narrow(description);
  if (buffer) ::LocalFree(buffer);
  return ::text::shown(reason) + " (os error " + static_cast<unsigned long>(code) + ")";
}

// The file `program` names: a path as written (with ".exe" added when it has no extension and
// does not exist as written), else a search of PATH alone. Not the search CreateProcessW would
// make, which looks in the current directory, a checkout the tool does not trust, first.
std::optional<std::wstring> find_program(const std::wstring& program) {
  auto exists = [](const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  if (program.find_first_of(L"\\/:") != std::wstring::npos) {
    if (exists(program)) return program;
    if (exists(program + L".exe")) return program + L".exe";
    return std::nullopt;
  }
  const char* path = os::process_env("PATH");
  if (path == nullptr || *path == '\0') return std::nullopt;
  const std::wstring folders = ::text::widen(path);
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::SearchPathW(folders.c_str(), program.c_str(), L".exe",
                                  static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < found.size()) {
      found.resize(n);
      return found;
    }
    found.resize(n);
  }
}

// Starts `command` and does not wait for it: 0, or the Win32 error of the failed start
// (ERROR_FILE_NOT_FOUND when the program is nowhere). The child gets no handles of ours: a
// console program shares the console, and nothing it prints reaches the tool's own output.
DWORD start(const Command& command) {
  const std::optional<std::wstring> program = find_program(::text::widen(command.front()));
  if (!program) return ERROR_FILE_NOT_FOUND;
  std::vector<std::wstring> words;
  for (const std::string& word : command)
    words.push_back(::text::widen(word));
  std::wstring line = windows_command_line(words);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
    return ::GetLastError();
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return 0;
}

// The shell's open verb for `address`: 0, or the Win32 error. The shell asks for COM, and for
// being waited on when the process ends right after the call (SEE_MASK_NOASYNC); it shows no
// dialog of its own on failure (SEE_MASK_FLAG_NO_UI): the failure is the tool's one line.
DWORD shell_open(const std::string& address) {
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring wide = ::text::widen(address);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  DWORD error = 0;
  if (!::ShellExecuteExW(&info)) {
    error = ::GetLastError();
    if (error == 0) error = ERROR_NO_ASSOCIATION;
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return error;
}

bool not_found(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

err::Result<void> open(std::string_view address) {
  auto url = parse_url(address);
  if (!url) return std::unexpected(std::move(url.error()));
  const std::string text = url->serialize();
  const char* variable = os::process_env("BROWSER");
  const auto listed = browser_commands(
      variable ? std::optional<std::string_view>(variable) : std::nullopt, text, Desktop::Windows);
  if (!listed) return std::unexpected(listed.error());

  ::text::Message first_failure;  // the first failure other than "not found"
  for (const Command& command : *listed) {
    logging::trace(LOG_TARGET, "about to start browser: ", ::text::shown(command.front()), " for ",
                   ::text::shown(text));
    const DWORD error = start(command);
    if (error == 0) return {};
    logging::debug(LOG_TARGET, "failed to start ", ::text::shown(command.front()), ": ",
                   system_reason(error));
    if (!not_found(error) && first_failure.empty()) {
      first_failure = ::text::shown(command.front()) + ": " + system_reason(error);
    }
  }
  if (!first_failure.empty()) return err::fail("failed to start browser: " + first_failure);
  logging::trace(LOG_TARGET, "about to open with the shell: ", ::text::shown(text));
  const DWORD error = shell_open(text);
  if (error == 0) return {};
  return err::fail("failed to open browser: " + system_reason(error));
}

}  // namespace browser
