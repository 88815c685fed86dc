// Unicode character classes used when laying out and condensing diagnostic text: White_Space
// and decimal digits (general category Nd), read from UTF-8 one code point at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace err {

/// Decodes the well-formed UTF-8 sequence at `pos` in `text` and advances `pos` past it.
/// A byte that does not start a well-formed sequence yields U+FFFD and advances by one.
char32_t next_code_point(std::string_view text, size_t& pos);

/// Whether `c` has the Unicode White_Space property.
bool is_white_space(char32_t c);

/// Whether `c` is a decimal digit of any script (general category Nd).
bool is_decimal_digit(char32_t c);

/// `text` without its trailing Unicode white space.
std::string_view trim_end(std::string_view text);

/// `text` without its leading Unicode white space.
std::string_view trim_start(std::string_view text);

}  // namespace err
