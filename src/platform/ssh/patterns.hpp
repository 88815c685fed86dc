// The two kinds of pattern an ssh configuration holds: `Host` patterns, matched against the
// host as given, and the globs of `Include`, matched against the file system.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/budget.hpp"
#include "text/message.hpp"

namespace ssh::detail {

/// ssh's `Host` pattern match: '*' any run of characters, '?' any one character,
/// case-sensitive. Each step is counted against `work`: nullopt, unfinished, once it would be
/// passed.
[[nodiscard]] std::optional<bool> match_pattern(std::string_view text, std::string_view pattern,
                                                err::Budget& work);

/// glob(3) as ssh calls it for an Include (no flags: `*`, `?` and `[...]` within a component,
/// `\` quoting, a leading dot matched only by a dot, unreadable directories skipped, the paths
/// that exist, in byte order), bounded: the message of the bound reached once `entries` (counted
/// across calls) would pass its limit, or when more paths match than FILES allows.
[[nodiscard]] std::expected<std::vector<std::string>, text::Message> glob(std::string_view pattern,
                                                                          err::Budget& entries);

}  // namespace ssh::detail
