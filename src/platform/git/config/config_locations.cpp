/*
 * Answers each lookup from the environment reader and path style passed in, keeping no state
 * between calls. On Windows the prefix and the default system file start from the same
 * installation root lookup.
 */
#include "config/config_locations.hpp"

#include "fs/fs.hpp"
#include "installation/git_for_windows.hpp"

namespace git::detail {
namespace {

std::string generic(const char* path, fs::PathStyle style) {
  return fs::generic_form(path, style);
}

}  // namespace

std::optional<std::string> home_directory(GetEnv env, fs::PathStyle style) {
  // A HOME that is set but empty still ends the search, unlike the later variables, which count
  // only when non-empty.
  if (const char* home = env("HOME")) return generic(home, style);
  if (style == fs::PathStyle::Posix) return std::nullopt;
  // Git for Windows' own start-up sets HOME when it is unset: the home share first (which may be
  // a network drive), then the profile folder.
  const char* drive = env("HOMEDRIVE");
  const char* path = env("HOMEPATH");
  if (drive && path && *drive && *path) {
    // Joined with no separator added: `C:` and `\Users\me` give `C:\Users\me`.
    std::string home = generic((std::string(drive) + path).c_str(), style);
    if (fs::is_directory(home)) return home;
  }
  if (const char* profile = env("USERPROFILE"); profile && *profile) return generic(profile, style);
  return std::nullopt;
}

std::optional<std::string> install_prefix(GetEnv env, fs::PathStyle style) {
  if (style == fs::PathStyle::Posix) return "/usr";
  auto root = installation::git_root(env, style);
  if (!root) return std::nullopt;
  return installation::git_prefix(*root);
}

std::optional<std::string> system_config_file(GetEnv env, fs::PathStyle style) {
  // Tested before the style, so it wins on both platforms, even when empty, and its text is
  // returned unconverted.
  if (const char* system = env("GIT_CONFIG_SYSTEM")) return std::string(system);
  if (style == fs::PathStyle::Posix) return "/etc/gitconfig";
  auto root = installation::git_root(env, style);
  if (!root) return std::nullopt;
  return *root + "/etc/gitconfig";
}

}  // namespace git::detail
