// The one escaper behind every shown form of outside text (printable, quoted and the message
// parts of message.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/text.hpp"

namespace text {

struct Escaping {
  /// Bytes of the input shown before the rest is cut and "..." appended (the character that
  /// starts before the limit is shown whole).
  size_t limit = MAX_SHOWN_TEXT;
  /// `\` and `"` behind a backslash, so that the text can stand in double quotes.
  bool quotes = true;
  /// Line feeds kept as they are (a text of several lines) rather than written as \n.
  bool lines = false;
};

/// Appends `text` to `out` with line feed, carriage return and tab as \n, \r, \t (a line feed
/// as it is when `how.lines`), every other character of `is_shown_escaped` as \u{hex},
/// bytes that are not UTF-8 as \xNN, and with `how.quotes` `\` and `"` behind a backslash.
void append_escaped(std::string& out, std::string_view text, const Escaping& how);

}  // namespace text
