// Internals of the configuration reader shared by the parser and the loader.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "git/config.hpp"

namespace git::detail {

/// Parses one file's text as Git does; errors read "bad config line N in file ORIGIN".
[[nodiscard]] err::Result<ParsedConfig> parse_config_lines(std::string_view text,
                                                           std::string_view origin,
                                                           ConfigScope scope, bool repository_own);

/// Whether byte `c` may stand in a section or variable name: an ASCII letter, digit or '-'.
bool is_key_char(int c);

/// Whether `a` and `b` are equal when ASCII letters are compared without case (how section and
/// variable names compare).
bool ascii_iequals(std::string_view a, std::string_view b);

/// Git's reading of a boolean: no value is true; true/yes/on, false/no/off (any case); the empty
/// text is false; an integer (with optional k/m/g) is its truth. nullopt for anything else.
[[nodiscard]] std::optional<bool> parse_bool(const char* value);

}  // namespace git::detail
