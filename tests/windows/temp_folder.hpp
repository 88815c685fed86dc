// What the Windows tests share: a temporary folder of their own, and paths with `\`.
#pragma once

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "fs/fs.hpp"
#include "text/wide.hpp"

namespace windows_test {

// A fresh folder under the temporary folder, removed with everything in it (through the long
// form, so that paths longer than the plain form takes go too); its real path in the program's
// generic form (`C:/…`).
class TempDir {
 public:
  explicit TempDir(const std::wstring& prefix) {
    wchar_t base[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
    path_ =
        std::filesystem::path(std::wstring(base, n)) /
        (prefix + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter_++));
    std::filesystem::create_directories(path_);
    // The real path: the temporary folder may be named through a short (8.3) name.
    generic_ = fs::real_path(text::narrow(path_.wstring())).value_or("");
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(LR"(\\?\)" + path_.wstring()), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& generic() const { return generic_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
  std::string generic_;
};

inline std::string backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace windows_test
