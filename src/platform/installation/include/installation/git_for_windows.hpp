// The Git for Windows installation whose git.exe comes first on PATH: the one that runs, and
// whose files (`etc\gitconfig`, `etc\ssh\ssh_config`, its `mingw64` tree) Git and the ssh it
// ships read. `C:\Program Files\Git\cmd\git.exe` is installed in `C:\Program Files\Git`; so are
// the `bin\git.exe` at the root and the real one in `mingw64\bin` (or `clangarm64`, `mingw32`,
// `ucrt64`). That root is the `/` of the MSYS2 programs inside (bash, ssh): their `/etc` is its
// `etc` folder. Each function takes the style of paths it follows, so that the Windows rules are
// checked on every system; POSIX systems have no such installation.
#pragma once

#include <optional>
#include <string>

#include "fs/path.hpp"
#include "os/env.hpp"

namespace installation {

/// The root of the Git for Windows installation whose git.exe is the first on PATH (entries
/// separated by `;`, quotes around one allowed, relative ones passed over), in the generic form;
/// nullopt when no entry holds a git.exe, when the first one found is in no installation's
/// layout, and always on POSIX.
[[nodiscard]] std::optional<std::string> git_root(os::GetEnv env = os::process_env,
                                                  fs::PathStyle style = fs::NATIVE);

/// The folder of the installation at `root` that holds its own tree (`mingw64`, `clangarm64`,
/// `mingw32`, `ucrt64`: the first that exists), else `root` itself.
[[nodiscard]] std::string git_prefix(const std::string& root);

}  // namespace installation
