// Where the configuration outside the repository lives, on POSIX and as Git for Windows finds
// it: the Windows rules are followed here with real folders laid out as an installation is.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "config/config_locations.hpp"
#include "installation/git_for_windows.hpp"
#include "support.hpp"

namespace {

using fs::PathStyle;

// The environment the functions read: one table per test, through a plain function.
std::map<std::string, std::string>& variables() {
  static std::map<std::string, std::string> table;
  return table;
}
const char* table_env(const char* name) {
  auto it = variables().find(name);
  return it == variables().end() ? nullptr : it->second.c_str();
}

TEST(ConfigLocations, WindowsInstallationFromGitOnPath) {
  support::TempDir dir;
  const std::string root = dir.path() + "/Program Files/Git";
  support::write_file(root + "/cmd/git.exe", "");
  support::write_file(root + "/mingw64/bin/git.exe", "");
  support::write_file(dir.path() + "/other/git.exe", "");
  support::write_file(dir.path() + "/Git2/CMD/git.exe", "");
  support::write_file(dir.path() + "/portable/bin/git.exe", "");
  const struct {
    std::string path;  // PATH, entries separated by ';' as on Windows
    std::optional<std::string> root, prefix;
  } rows[] = {
      {dir.path() + "/none;" + root + "/cmd", root, root + "/mingw64"},
      {root + "\\cmd\\", root, root + "/mingw64"},        // `\` and a final separator
      {"\"" + root + "/cmd\"", root, root + "/mingw64"},  // quoted, as PATH may hold it
      {root + "/mingw64/bin", root, root + "/mingw64"},
      // Folder names compare without case; an installation without a mingw64 folder is its
      // own prefix.
      {dir.path() + "/Git2/CMD", dir.path() + "/Git2", dir.path() + "/Git2"},
      {dir.path() + "/portable/bin", dir.path() + "/portable", dir.path() + "/portable"},
      {dir.path() + "/other;" + root + "/cmd", std::nullopt, std::nullopt},  // first git.exe wins
      {"cmd;" + root + "/cmd", root, root + "/mingw64"},  // relative entries are passed over
      {dir.path() + "/none", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    variables() = {{"PATH", row.path}};
    auto found = installation::git_root(table_env, PathStyle::Windows);
    EXPECT_EQ(found, row.root);
    EXPECT_EQ(git::detail::install_prefix(table_env, PathStyle::Windows), row.prefix);
    EXPECT_EQ(git::detail::system_config_file(table_env, PathStyle::Windows),
              row.root ? std::optional(*row.root + "/etc/gitconfig") : std::nullopt);
    // POSIX: neither PATH nor an installation matters.
    EXPECT_EQ(installation::git_root(table_env, PathStyle::Posix), std::nullopt);
    EXPECT_EQ(git::detail::system_config_file(table_env, PathStyle::Posix), "/etc/gitconfig");
    EXPECT_EQ(git::detail::install_prefix(table_env, PathStyle::Posix), "/usr");
  }
  // GIT_CONFIG_SYSTEM names the file on every system.
  variables() = {{"PATH", root + "/cmd"}, {"GIT_CONFIG_SYSTEM", "D:\\config"}};
  EXPECT_EQ(git::detail::system_config_file(table_env, PathStyle::Windows), "D:\\config");
  EXPECT_EQ(git::detail::system_config_file(table_env, PathStyle::Posix), "D:\\config");
}

TEST(ConfigLocations, HomeDirectory) {
  support::TempDir dir;
  support::write_file(dir.path() + "/share/me/.keep", "");
  const std::string share = dir.path() + "/share";
  const struct {
    std::map<std::string, std::string> env;
    std::optional<std::string> windows, posix;
  } rows[] = {
      {{{"HOME", "C:\\Users\\me"}, {"USERPROFILE", "D:/x"}}, "C:/Users/me", "C:\\Users\\me"},
      {{{"HOMEDRIVE", share}, {"HOMEPATH", "\\me"}, {"USERPROFILE", "C:\\Users\\me"}},
       share + "/me",
       std::nullopt},
      // The home share does not exist: the profile folder.
      {{{"HOMEDRIVE", share}, {"HOMEPATH", "/gone"}, {"USERPROFILE", "C:\\Users\\me"}},
       "C:/Users/me",
       std::nullopt},
      {{{"USERPROFILE", "C:\\Users\\me"}}, "C:/Users/me", std::nullopt},
      {{{"USERPROFILE", ""}}, std::nullopt, std::nullopt},
      {{{"HOME", ""}}, "", ""},
      {{}, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    variables() = row.env;
    EXPECT_EQ(git::detail::home_directory(table_env, PathStyle::Windows), row.windows);
    EXPECT_EQ(git::detail::home_directory(table_env, PathStyle::Posix), row.posix);
  }
}

}  // namespace
