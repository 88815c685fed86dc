/*
 * Decodes, encodes, trims, classifies and escapes UTF-8 text. decode_utf8 is the base: validation,
 * lossy conversion, trimming and escaping step through their input with it, and differ in how they
 * treat a malformed sequence. The character classes are binary searches in range tables.
 * append_escaped makes text fit to be shown, and printable is the same path with default options.
 */
#include "text/text.hpp"

#include <algorithm>
#include <iterator>

#include "escape.hpp"
#include "unicode_tables.hpp"

namespace text {

// Needs at least one byte, since the first is read without a check. On malformed input the length
// covers the bytes accepted before the fault: E2 82 41 fails at the third byte and returns length
// 2, so the 41 is decoded afresh.
Utf8Step decode_utf8(std::string_view s) {
  constexpr Utf8Step INVALID_BYTE{0xFFFD, 1, false};
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};
  size_t need;
  char32_t c;
  // These bounds apply to the second byte only. They rule out overlong forms after E0 and F0,
  // surrogates after ED, and values above 10FFFF after F4.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return INVALID_BYTE;
  }
  for (size_t i = 1; i <= need; ++i) {
    if (i >= s.size()) return {0xFFFD, i, false};
    unsigned char b = byte(i);
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {0xFFFD, i, false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, need + 1, true};
}

bool valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    Utf8Step step = decode_utf8(bytes);
    if (!step.valid) return false;
    bytes.remove_prefix(step.length);
  }
  return true;
}

// Does not refuse surrogates: D800 becomes ED A0 80, which valid_utf8 rejects. narrow depends on
// this to carry unpaired surrogates.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    Utf8Step step = decode_utf8(bytes);
    // One replacement character stands for the whole malformed step, so the truncated pair E2 82
    // yields one, not two.
    out.append(step.valid ? bytes.substr(0, step.length) : "\xEF\xBF\xBD");
    bytes.remove_prefix(step.length);
  }
  return out;
}

namespace {

using unicode::Range;

constexpr char HEX[] = "0123456789abcdef";
constexpr char UPPER_HEX[] = "0123456789ABCDEF";

template <size_t N>
bool in_table(const Range (&table)[N], char32_t c) {
  // Finds the first range that starts after c, so only the range before it can hold c. This works
  // only while the table is sorted and its ranges do not overlap.
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](char32_t value, const Range& r) { return value < r.first; });
  return it != std::begin(table) && c <= std::prev(it)->last;
}

}  // namespace

char32_t next_code_point(std::string_view text, size_t& pos) {
  Utf8Step step = decode_utf8(text.substr(pos));
  // Moves a single byte past malformed input, whatever length the decoder reports, so E2 82 is
  // seen as two replacement characters here. The caller keeps pos below the size.
  pos += step.valid ? step.length : 1;
  return step.code_point;
}

bool is_white_space(char32_t c) {
  return in_table(unicode::WHITE_SPACE, c);
}

bool is_decimal_digit(char32_t c) {
  return in_table(unicode::DECIMAL_DIGITS, c);
}

std::string_view take_line(std::string_view& rest, bool* terminated) {
  size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  // Tells "a\n" from "a": both return a and leave rest empty, but only the first was terminated.
  if (terminated != nullptr) *terminated = lf != std::string_view::npos;
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  return line;
}

std::string_view trim_end(std::string_view text) {
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    // Scans forward and remembers where the last character other than white space ended: for "a b
    // " that is 3, so the inner blank stays.
    if (!is_white_space(next_code_point(text, pos))) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim_start(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    if (!is_white_space(next_code_point(text, pos))) return text.substr(start);
  }
  return {};
}

bool is_unsafe_for_terminal(char32_t c) {
  return in_table(unicode::UNSAFE_FOR_TERMINAL, c);
}

bool is_invisible(char32_t c) {
  return in_table(unicode::INVISIBLE, c);
}

bool is_shown_escaped(char32_t c) {
  return in_table(unicode::ESCAPED, c);
}

// The limit counts input bytes, not the longer escaped output. A character that starts below the
// limit is handled whole, even when its last bytes lie beyond it.
void append_escaped(std::string& out, std::string_view text, const Escaping& how) {
  out.reserve(out.size() + std::min(text.size(), how.limit) + 3);
  // Printable ASCII other than the escaped characters is copied as it stands, a run at a time:
  // most texts shown (paths, names) are nothing else.
  const auto plain = [&](char ch) {
    return ch >= 0x20 && ch < 0x7f && !(how.quotes && (ch == '\\' || ch == '"'));
  };
  const size_t end = std::min(text.size(), how.limit);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t run = pos;
    while (run < end && plain(text[run]))
      ++run;
    out.append(text.data() + pos, run - pos);
    pos = run;
    // Tested before the limit, so text of exactly the limit's length gets no dots.
    if (pos == text.size()) break;
    if (pos >= how.limit) {
      out += "...";
      break;
    }
    Utf8Step step = decode_utf8(text.substr(pos));
    char32_t c = step.code_point;
    if (!step.valid) {
      for (size_t i = 0; i < step.length; ++i) {
        auto byte = static_cast<unsigned char>(text[pos + i]);
        out += "\\x";
        out += UPPER_HEX[byte >> 4];
        out += UPPER_HEX[byte & 15];
      }
    } else if (how.quotes && (c == '\\' || c == '"')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n' && how.lines) {
      out += '\n';
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (is_shown_escaped(c)) {
      std::string digits;
      // Builds the hexadecimal digits from the lowest up: 1b gives b, then 1b. The empty test lets
      // code point 0 produce one digit.
      for (char32_t v = c; v != 0 || digits.empty(); v >>= 4)
        digits.insert(digits.begin(), HEX[v & 15]);
      out += "\\u{";
      out += digits;
      out += '}';
    } else {
      out += text.substr(pos, step.length);
    }
    pos += step.length;
  }
}

std::string printable(std::string_view text) {
  std::string out;
  append_escaped(out, text, Escaping{});
  return out;
}

}  // namespace text
