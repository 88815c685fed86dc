// UTF-8 text: strict and lossy decoding, and the Unicode properties of code points that the
// layout of messages needs (White_Space, decimal digits, what a terminal must not see, what
// shows nothing). The classes are generated from the Unicode Character Database by
// make_unicode_tables.py.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

/// One step of UTF-8 decoding at the start of a non-empty text.
struct Utf8Step {
  char32_t code_point;  // U+FFFD when not valid
  size_t length;        // of the sequence, or of the maximal invalid subpart (at least 1)
  bool valid;
};

/// Decodes the UTF-8 sequence at the start of `bytes` (which must not be empty), following the
/// Unicode table of well-formed byte sequences.
[[nodiscard]] Utf8Step decode_utf8(std::string_view bytes);

/// Appends the UTF-8 bytes of `c` (below 0x110000) to `out`. A surrogate gets the three bytes
/// of its value too, so that a lone surrogate from UTF-16 text is kept rather than lost.
void append_utf8(std::string& out, char32_t c);

/// Whether `bytes` is well-formed UTF-8.
[[nodiscard]] bool valid_utf8(std::string_view bytes);

/// `bytes` decoded as UTF-8, each maximal invalid subpart replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

/// Decodes the well-formed UTF-8 sequence at `pos` in `text` and advances `pos` past it.
/// A byte that does not start a well-formed sequence yields U+FFFD and advances by one.
[[nodiscard]] char32_t next_code_point(std::string_view text, size_t& pos);

/// Whether `c` has the Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

/// Whether `c` is a decimal digit of any script (general category Nd).
[[nodiscard]] bool is_decimal_digit(char32_t c);

/// `text` without its trailing Unicode white space.
[[nodiscard]] std::string_view trim_end(std::string_view text);

/// `text` without its leading Unicode white space.
[[nodiscard]] std::string_view trim_start(std::string_view text);

/// Takes the first line off `rest`: yields the bytes before its first line feed (all of `rest`
/// when it has none) and removes them and that line feed from `rest`. `terminated`, when given,
/// tells whether a line feed ended the line. Loop `while (!rest.empty())` to visit every line;
/// a final line feed does not make an empty last line.
[[nodiscard]] std::string_view take_line(std::string_view& rest, bool* terminated = nullptr);

/// Whether `c` must never reach a terminal raw: a C0 or C1 control character, DEL, a line or
/// paragraph separator, or a format character (general category Cf: the bidirectional
/// overrides, isolates and marks, zero-width spaces and joiners, the byte-order mark and their
/// kin), all of which move the cursor, rewrite the line or hide text.
[[nodiscard]] bool is_unsafe_for_terminal(char32_t c);

/// Whether `c` shows nothing although it is neither white space nor a character of
/// `is_unsafe_for_terminal`: the default-ignorable code points (Hangul fillers, the combining
/// grapheme joiner, variation selectors, Khmer inherent vowels and the reserved ignorable
/// ranges) and the characters Unicode names blanks or fillers (U+2800 BRAILLE PATTERN BLANK),
/// punctuation excepted.
[[nodiscard]] bool is_invisible(char32_t c);

/// Whether `c` is `is_unsafe_for_terminal` or `is_invisible`: what the shown forms write as
/// \u{hex}. One class, so that whatever a check refuses for acting on a terminal or showing
/// nothing is always shown visibly when the refusal quotes it.
[[nodiscard]] bool is_shown_escaped(char32_t c);

/// How much of an outside text `printable` shows before it cuts the rest.
inline constexpr size_t MAX_SHOWN_TEXT = 256;

/// `text` (outside bytes: file contents, names, paths) made safe to quote in a one-line
/// message: `\` and `"` behind a backslash; line feed, carriage return and tab as \n, \r, \t;
/// every other character of `is_shown_escaped` as \u{hex}; bytes that are not UTF-8 as
/// \xNN. A text longer than MAX_SHOWN_TEXT bytes is cut at a character boundary and "..." is
/// appended.
[[nodiscard]] std::string printable(std::string_view text);

}  // namespace text
