// The environment on Windows is UTF-16; each value read is handed out as UTF-8 (WTF-8 for a
// value with an unpaired surrogate, which env_unicode then takes as absent), kept for the life
// of the process as getenv's are.
#include <windows.h>

#include <forward_list>
#include <string>

#include "os/env.hpp"
#include "wide.hpp"

namespace os {

const char* process_env(const char* name) {
  const std::wstring wide_name = widen(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                        static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
      value.clear();  // set, and empty
      break;
    }
    if (n < value.size()) {
      value.resize(n);
      break;
    }
    value.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
  // Callers keep the pointer as long as they like: every value read stays. A run reads a few.
  static std::forward_list<std::string> kept;
  std::string narrow_value = narrow(value);
  for (const std::string& old : kept)
    if (old == narrow_value) return old.c_str();
  kept.push_front(std::move(narrow_value));
  return kept.front().c_str();
}

void index_environment() {}

}  // namespace os
