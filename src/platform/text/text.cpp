#include "text/text.hpp"

#include <algorithm>
#include <iterator>

namespace text {

Utf8Step decode_utf8(std::string_view s) {
  constexpr Utf8Step INVALID_BYTE{0xFFFD, 1, false};
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};
  size_t need;
  char32_t c;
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

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    Utf8Step step = decode_utf8(bytes);
    out.append(step.valid ? bytes.substr(0, step.length) : "\xEF\xBF\xBD");
    bytes.remove_prefix(step.length);
  }
  return out;
}

namespace {

struct Range {
  char32_t first, last;
};

constexpr Range WHITE_SPACE[] = {
    {0x09, 0x0D},     {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},     {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

// General category Nd as of Unicode 15.0.
constexpr Range DECIMAL_DIGITS[] = {
    {0x30, 0x39},       {0x660, 0x669},     {0x6F0, 0x6F9},     {0x7C0, 0x7C9},
    {0x966, 0x96F},     {0x9E6, 0x9EF},     {0xA66, 0xA6F},     {0xAE6, 0xAEF},
    {0xB66, 0xB6F},     {0xBE6, 0xBEF},     {0xC66, 0xC6F},     {0xCE6, 0xCEF},
    {0xD66, 0xD6F},     {0xDE6, 0xDEF},     {0xE50, 0xE59},     {0xED0, 0xED9},
    {0xF20, 0xF29},     {0x1040, 0x1049},   {0x1090, 0x1099},   {0x17E0, 0x17E9},
    {0x1810, 0x1819},   {0x1946, 0x194F},   {0x19D0, 0x19D9},   {0x1A80, 0x1A89},
    {0x1A90, 0x1A99},   {0x1B50, 0x1B59},   {0x1BB0, 0x1BB9},   {0x1C40, 0x1C49},
    {0x1C50, 0x1C59},   {0xA620, 0xA629},   {0xA8D0, 0xA8D9},   {0xA900, 0xA909},
    {0xA9D0, 0xA9D9},   {0xA9F0, 0xA9F9},   {0xAA50, 0xAA59},   {0xABF0, 0xABF9},
    {0xFF10, 0xFF19},   {0x104A0, 0x104A9}, {0x10D30, 0x10D39}, {0x11066, 0x1106F},
    {0x110F0, 0x110F9}, {0x11136, 0x1113F}, {0x111D0, 0x111D9}, {0x112F0, 0x112F9},
    {0x11450, 0x11459}, {0x114D0, 0x114D9}, {0x11650, 0x11659}, {0x116C0, 0x116C9},
    {0x11730, 0x11739}, {0x118E0, 0x118E9}, {0x11950, 0x11959}, {0x11C50, 0x11C59},
    {0x11D50, 0x11D59}, {0x11DA0, 0x11DA9}, {0x11F50, 0x11F59}, {0x16A60, 0x16A69},
    {0x16AC0, 0x16AC9}, {0x16B50, 0x16B59}, {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149},
    {0x1E2F0, 0x1E2F9}, {0x1E4F0, 0x1E4F9}, {0x1E950, 0x1E959}, {0x1FBF0, 0x1FBF9},
};

// Cc, Zl, Zp and Cf as of Unicode 15.0.
constexpr Range UNSAFE_FOR_TERMINAL[] = {
    {0x00, 0x1F},       {0x7F, 0x9F},       {0xAD, 0xAD},       {0x600, 0x605},
    {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},
    {0x8E2, 0x8E2},     {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

constexpr char HEX[] = "0123456789abcdef";
constexpr char UPPER_HEX[] = "0123456789ABCDEF";

template <size_t N>
bool in_table(const Range (&table)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](char32_t value, const Range& r) { return value < r.first; });
  return it != std::begin(table) && c <= std::prev(it)->last;
}

}  // namespace

char32_t next_code_point(std::string_view text, size_t& pos) {
  Utf8Step step = decode_utf8(text.substr(pos));
  pos += step.valid ? step.length : 1;
  return step.code_point;
}

bool is_white_space(char32_t c) {
  return in_table(WHITE_SPACE, c);
}

bool is_decimal_digit(char32_t c) {
  return in_table(DECIMAL_DIGITS, c);
}

std::string_view take_line(std::string_view& rest, bool* terminated) {
  size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  if (terminated != nullptr) *terminated = lf != std::string_view::npos;
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  return line;
}

std::string_view trim_end(std::string_view text) {
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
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
  return in_table(UNSAFE_FOR_TERMINAL, c);
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), MAX_SHOWN_TEXT) + 3);
  // Printable ASCII other than the two escaped characters is copied as it stands, a run at a
  // time: most texts shown (paths, names) are nothing else.
  const auto plain = [](char ch) { return ch >= 0x20 && ch < 0x7f && ch != '\\' && ch != '"'; };
  const size_t end = std::min(text.size(), MAX_SHOWN_TEXT);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t run = pos;
    while (run < end && plain(text[run]))
      ++run;
    out.append(text.data() + pos, run - pos);
    pos = run;
    if (pos == text.size()) break;
    if (pos >= MAX_SHOWN_TEXT) {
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
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (is_unsafe_for_terminal(c)) {
      std::string digits;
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
  return out;
}

std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out += printable(text);
  out += '"';
  return out;
}

}  // namespace text
