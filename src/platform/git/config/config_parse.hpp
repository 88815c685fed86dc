// Internals of the configuration reader shared by the parser and the loader.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_store.hpp"
#include "error/error.hpp"
#include "git/config.hpp"

namespace git {

/// One file parsed, its includes not yet followed. Entries of `include` and `includeIf`
/// sections keep the line they ended on, for errors raised while following them. `bytes` is the
/// size of the text.
struct ParsedConfig {
  ConfigSections sections;
  size_t bytes = 0;
};

}  // namespace git

namespace git::detail {

/// The largest configuration file read; a larger one is an error, wherever it is read.
inline constexpr size_t MAX_CONFIG_FILE = size_t(64) << 20;

/// Parses one file's text as Git does; errors read "bad config line N in file ORIGIN".
[[nodiscard]] err::Result<ParsedConfig> parse_config_lines(std::string_view text,
                                                           std::string_view origin,
                                                           ConfigScope scope, bool repository_own);

/// Whether byte `c` may stand in a section or variable name: an ASCII letter, digit or '-'.
bool is_key_char(int c);

/// Whether `a` and `b` are equal when ASCII letters are compared without case (how section and
/// variable names compare).
bool ascii_iequals(std::string_view a, std::string_view b);

/// Why a value is no integer, as Git's "bad numeric config value" messages name it.
enum class IntError { InvalidUnit, OutOfRange };

/// Git's reading of an integer in the configuration (git_parse_int): C's base-0 reading of a
/// number (leading white space, an optional sign, 0x or 0X for hexadecimal, a leading 0 for
/// octal), then optionally one unit letter k, m or g in either case (times 1024, 1024^2,
/// 1024^3), and nothing after it. The value must lie within -INT_MAX..INT_MAX: INT_MIN itself is
/// out of range, as it is for Git. No value, an empty text, a text without digits, and anything
/// but a unit after the digits are InvalidUnit; digits beyond intmax_t, or a value beyond int,
/// are OutOfRange. A 0b prefix is not read as binary: C23 libraries add that form, and Git
/// built on one accepts it, but Git on C17 libraries (musl, older glibc) does not.
[[nodiscard]] std::expected<int, IntError> parse_int(const char* value);

/// Git's reading of a boolean (git_parse_maybe_bool): no value is true; true/yes/on,
/// false/no/off (any case); the empty text is false; an integer as parse_int reads it is its
/// truth. nullopt for anything else.
[[nodiscard]] std::optional<bool> parse_bool(const char* value);

}  // namespace git::detail

namespace git {

/// detail::parse_config_lines with the sections as values of their own (for tests and tools).
/// Include directives are returned as ordinary entries.
[[nodiscard]] err::Result<std::vector<ConfigSection>> parse_config(std::string_view text,
                                                                   std::string_view origin,
                                                                   ConfigScope scope,
                                                                   bool repository_own);

}  // namespace git
