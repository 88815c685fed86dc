// Home directories on Windows. There is no passwd file: the account the process runs as has its
// profile folder, which Windows names in USERPROFILE for every process it starts; other
// accounts' profiles are not looked up (`~user/` finds only the current account's). The
// program's own home is the one the ssh of Git for Windows takes (MSYS2's OpenSSH, whose
// account database is told `db_home: env windows`): HOME, else HOMEDRIVE and HOMEPATH, else the
// profile folder.
#include <windows.h>

#include <string>

#include "fs/fs.hpp"
#include "os/env.hpp"
#include "os/user_home.hpp"
#include "wide.hpp"

namespace os {

namespace {

// The name of the account the process runs as (GetUserNameW), nullopt when unknown.
std::optional<std::string> account_name() {
  std::wstring name(257, L'\0');  // UNLEN + 1
  DWORD size = static_cast<DWORD>(name.size());
  if (!::GetUserNameW(name.data(), &size) || size == 0) return std::nullopt;
  name.resize(size - 1);  // size counts the terminating NUL
  return narrow(name);
}

std::optional<std::string> profile_folder() {
  auto profile = env("USERPROFILE");
  if (!profile || profile->empty()) return std::nullopt;
  return std::string(*profile);
}

}  // namespace

std::optional<std::string> user_home(const std::string& user) {
  // Account names compare without regard to case on Windows; for ASCII names that is exact.
  auto current = account_name();
  if (!current || current->size() != user.size()) return std::nullopt;
  for (size_t i = 0; i < user.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower((*current)[i]) != lower(user[i])) return std::nullopt;
  }
  return profile_folder();
}

std::optional<std::string> current_user_home() {
  if (auto home = env("HOME"); home && !home->empty()) return std::string(*home);
  auto drive = env("HOMEDRIVE");
  auto path = env("HOMEPATH");
  if (drive && path && !drive->empty() && !path->empty()) {
    // As Git for Windows takes them: only when they name a folder.
    std::string joined = std::string(*drive) + std::string(*path);
    if (fs::is_directory(joined)) return joined;
  }
  return profile_folder();
}

}  // namespace os
