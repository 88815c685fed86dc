// The resolution of a host alias over configuration text alone, for tests and the fuzz target;
// the files ssh reads, by the style of paths they follow.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fs/path.hpp"
#include "ssh/ssh_config.hpp"

namespace ssh::detail {

/// The files default_files names, for paths in `style`: `home`/.ssh/config (none without a
/// home), then on POSIX /etc/ssh/ssh_config, on Windows `git_root`/etc/ssh/ssh_config, where
/// the ssh of the Git for Windows installation at `git_root` keeps it (none without one). The
/// system directory, where the system file's relative Includes start, is the file's folder.
[[nodiscard]] ConfigFiles files_for(const char* home, const std::optional<std::string>& git_root,
                                    fs::PathStyle style);

/// resolve_hostname over one configuration text, with its Includes not followed.
[[nodiscard]] std::optional<std::string> resolve_in_text(std::string_view host,
                                                         std::string_view text);

}  // namespace ssh::detail
