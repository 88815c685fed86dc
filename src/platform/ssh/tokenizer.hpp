// ssh's cut of a configuration line into a keyword and its arguments.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/message.hpp"

namespace ssh::detail {

struct Line {
  std::string keyword;  // lower-case
  std::vector<std::string> args;
};

/// Splits one line (without its line feed) as ssh does: the keyword up to white space, a
/// double quote or one '=' (case-insensitive, `Keyword value` or `Keyword=value`), then the
/// arguments with double or single quotes, backslash escapes and `#` comments. nullopt for a
/// blank or comment line; what is wrong when ssh rejects the line.
[[nodiscard]] std::expected<std::optional<Line>, text::Message> split_line(std::string_view line);

}  // namespace ssh::detail
