// ASCII character classes as Git's own code defines them, whatever the C locale says. White
// space in particular is space, tab, line feed and carriage return only: a vertical tab or a
// form feed is an ordinary byte to Git (is_c_space is the C locale's wider set, for the shells'
// and the C library's rules).
#pragma once

#include <string>
#include <string_view>

namespace text::ascii {

[[nodiscard]] constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
/// White space of the C locale's isspace: also vertical tab and form feed.
[[nodiscard]] constexpr bool is_c_space(char c) {
  return is_space(c) || c == '\v' || c == '\f';
}
[[nodiscard]] constexpr bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
[[nodiscard]] constexpr bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
[[nodiscard]] constexpr bool is_alpha(char c) {
  return is_upper(c) || is_lower(c);
}
[[nodiscard]] constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool is_alnum(char c) {
  return is_alpha(c) || is_digit(c);
}
[[nodiscard]] constexpr char to_lower(char c) {
  return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr char to_upper(char c) {
  return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

/// `s` with its ASCII capitals lower-cased, in place.
constexpr void lower_in_place(std::string& s) {
  for (char& c : s)
    c = to_lower(c);
}
/// `s` with its ASCII capitals lower-cased.
[[nodiscard]] inline std::string to_lower(std::string_view s) {
  std::string out(s);
  lower_in_place(out);
  return out;
}

/// The value of a hexadecimal digit (either case), -1 for any other byte.
[[nodiscard]] constexpr int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
[[nodiscard]] constexpr bool is_hex_digit(char c) {
  return hex_value(c) >= 0;
}

/// `s` without its leading white space.
[[nodiscard]] constexpr std::string_view trim_start(std::string_view s) {
  while (!s.empty() && is_space(s.front()))
    s.remove_prefix(1);
  return s;
}
/// `s` without its trailing white space.
[[nodiscard]] constexpr std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_space(s.back()))
    s.remove_suffix(1);
  return s;
}

/// `s` without leading and trailing white space of the C locale (is_c_space).
[[nodiscard]] constexpr std::string_view trim_c_space(std::string_view s) {
  while (!s.empty() && is_c_space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && is_c_space(s.back()))
    s.remove_suffix(1);
  return s;
}

}  // namespace text::ascii
