// Where Git's configuration lives outside the repository: the system file, the user's home
// (the global files and `~/` in values), and Git's installation prefix (`%(prefix)/` in values).
//
// On Windows these follow Git for Windows: the home is HOME, else HOMEDRIVE and HOMEPATH (when
// that directory exists), else USERPROFILE; the installation is the one whose git.exe is first
// on PATH (installation/git_for_windows.hpp), its system file `<install root>/etc/gitconfig` and
// its prefix the `mingw64` (or `clangarm64`, `mingw32`) folder inside. Each function takes the
// style of paths it follows, so that the Windows rules are checked on every system.
#pragma once

#include <optional>
#include <string>

#include "fs/path.hpp"
#include "git/config.hpp"

namespace git::detail {

/// The user's home directory as Git takes it, in the generic form; nullopt when there is none.
[[nodiscard]] std::optional<std::string> home_directory(GetEnv env,
                                                        fs::PathStyle style = fs::NATIVE);

/// What `%(prefix)` stands for: `/usr` on POSIX; on Windows the installation's prefix folder,
/// nullopt without an installation.
[[nodiscard]] std::optional<std::string> install_prefix(GetEnv env,
                                                        fs::PathStyle style = fs::NATIVE);

/// The system configuration file: GIT_CONFIG_SYSTEM when set, else `/etc/gitconfig` on POSIX and
/// `<install root>/etc/gitconfig` on Windows; nullopt when Windows has no installation.
/// (GIT_CONFIG_NOSYSTEM is the caller's.)
[[nodiscard]] std::optional<std::string> system_config_file(GetEnv env,
                                                            fs::PathStyle style = fs::NATIVE);

}  // namespace git::detail
