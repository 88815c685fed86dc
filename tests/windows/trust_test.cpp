// Trust on Windows: who owns a path as Git for Windows counts it (the user, or the Administrators
// group when the user is an administrator; nobody else), and safe.directory values in Windows
// forms.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <aclapi.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "config/safe_directory.hpp"
#include "fs/fs.hpp"
#include "fs/path.hpp"
#include "temp_folder.hpp"
#include "text/wide.hpp"

namespace {

namespace stdfs = std::filesystem;

// A temporary folder of this test's own.
class TrustDir : public windows_test::TempDir {
 public:
  TrustDir() : windows_test::TempDir(L"quarvel-trust-") {}
};

using windows_test::backslashed;

// Gives `path` to the account `sid`; false when the system refuses or keeps no owners.
bool give_to(const std::string& path, WELL_KNOWN_SID_TYPE account) {
  unsigned char sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  if (!::CreateWellKnownSid(account, nullptr, sid, &size)) return false;
  std::wstring wide = text::widen(path);
  if (::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sid, nullptr,
                              nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool kept = owner != nullptr && ::EqualSid(owner, sid);
  ::LocalFree(descriptor);
  return kept;
}

bool is_administrator() {
  unsigned char sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  BOOL member = FALSE;
  return ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
         ::CheckTokenMembership(nullptr, sid, &member) && member;
}

TEST(WindowsTrust, OwnersAsGitForWindowsCountsThem) {
  TrustDir dir;
  const std::string mine = dir.generic() + "/mine";
  std::ofstream(stdfs::path(text::widen(mine))) << "x";
  auto owned = fs::owned_by_current_user(mine, std::nullopt);
  ASSERT_TRUE(owned.has_value());
  EXPECT_TRUE(*owned);  // made by this process
  const struct {
    const char* what;
    WELL_KNOWN_SID_TYPE account;
    bool owned;
  } rows[] = {
      {"the Administrators group", WinBuiltinAdministratorsSid, is_administrator()},
      {"the Users group", WinBuiltinUsersSid, false},
      {"Everyone (as FAT reports every file)", WinWorldSid, false},
      {"the system account", WinLocalSystemSid, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = dir.generic() + "/" + std::to_string(&row - rows);
    std::ofstream(stdfs::path(text::widen(path))) << "x";
    if (!give_to(path, row.account))
      GTEST_SKIP() << "the file system keeps no owner given to " << row.what
                   << " (Wine without the rights, or without security descriptors on this drive)";
    auto result = fs::owned_by_current_user(path, std::nullopt);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, row.owned);
  }
}

// The environment the configuration is read through: the global file of the test, no other.
std::map<std::string, std::string>& variables() {
  static std::map<std::string, std::string> table;
  return table;
}
const char* table_env(const char* name) {
  auto it = variables().find(name);
  return it == variables().end() ? nullptr : it->second.c_str();
}

TEST(WindowsTrust, SafeDirectoryValuesInWindowsForms) {
  TrustDir dir;
  const std::string repo = dir.generic() + "/repos/mine";
  stdfs::create_directories(stdfs::path(text::widen(repo)));
  const std::string config = dir.generic() + "/global";
  const struct {
    std::string value;
    bool safe;
  } rows[] = {
      {repo, true},
      {backslashed(repo), true},
      {repo + "/", true},
      {backslashed(repo) + "\\", true},
      {"\\\\?\\" + backslashed(repo), true},  // the long form names the same folder
      {dir.generic() + "/repos/*", true},
      {backslashed(dir.generic() + "/repos") + "\\*", true},
      {dir.generic() + "/repos", false},
      {dir.generic() + "/repos/other", false},
      {dir.generic() + "/repos/m*", false},  // only a final `/*` is a wildcard
      {"repos\\mine", false},                // relative: ignored
      {repo.substr(2), true},  // `\…` without a drive: the current drive's, as every path
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    std::string escaped;
    for (char c : row.value) {
      if (c == '\\' || c == '"') escaped.push_back('\\');
      escaped.push_back(c);
    }
    std::ofstream(stdfs::path(text::widen(config)), std::ios::trunc)
        << "[safe]\n\tdirectory = \"" << escaped << "\"\n";
    variables() = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", config}};
    // The current directory is on the drive of the temporary folder.
    wchar_t before[MAX_PATH + 1];
    ::GetCurrentDirectoryW(MAX_PATH + 1, before);
    ::SetCurrentDirectoryW(text::widen(dir.generic()).c_str());
    auto safe = git::detail::declared_safe(repo, table_env);
    ::SetCurrentDirectoryW(before);
    ASSERT_TRUE(safe.has_value()) << safe.error().message().str();
    EXPECT_EQ(*safe, row.safe);
  }
}

}  // namespace
