#include "text/text.hpp"
#include "support.hpp"

#include "text/message.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpartOnce) {
  struct Case {
    std::string in, out;
  };
  const std::string R = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"owner/repo", "owner/repo"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      // A truncated three-byte sequence is one maximal subpart.
      {"a\xE2\x82"
       "b",
       "a" + R + "b"},
      // Surrogates are never well-formed: ED A0 80 gives three replacements.
      {"\xED\xA0\x80", R + R + R},
      // Overlong C0 80 gives two.
      {"\xC0\x80", R + R},
      // F4 90 is above U+10FFFF: F4 alone, then 90 alone.
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\xF0\x9F\x98", R},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::lossy_utf8(c.in), c.out) << c.in;
    EXPECT_EQ(text::valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

// Characters that show nothing are refused in GitHub owners and names; they are neither white
// space nor what a terminal must not see, which have their own classes.
TEST(Text, InvisibleCharactersAreThoseThatShowNothing) {
  struct Case {
    char32_t c;
    bool invisible;
  };
  const Case cases[] = {
      {0x3164, true},  {0x115F, true},  {0x1160, true},  {0xFFA0, true},   {0x2800, true},
      {0x034F, true},  {0xFE00, true},  {0xFE0F, true},  {0xE0100, true},  {0xE01EF, true},
      {0x17B4, true},  {0x17B5, true},  {0x180B, true},  {0x180F, true},   {0x13441, true},
      {0x16FE4, true}, {0xE0002, true}, {U'a', false},   {U' ', false},    {0x3000, false},
      {0x200B, false}, {0x202E, false}, {0x180E, false}, {0xE0001, false}, {0x2422, false},
      {0xA8F9, false}, {0x1100, false}, {0x2801, false}, {0xFF21, false},  {0x1F600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(text::is_invisible(c.c), c.invisible);
    if (c.invisible) {
      EXPECT_FALSE(text::is_white_space(c.c) || text::is_unsafe_for_terminal(c.c));
    }
  }
}

using support::utf8;

std::string hex_escape(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
  return buffer;
}

// Over every scalar value: a character that acts on a terminal or shows nothing (what names
// are refused for) is shown as an escape, never as itself; every other one stands as it is.
// A refusal that quotes what it refused can then never hide it.
TEST(Text, EveryCodePointRefusedAsUnsafeOrInvisibleIsShownEscaped) {
  size_t escaped = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string raw = utf8(c);
    const std::string shown = text::printable(raw);
    const bool refused = text::is_unsafe_for_terminal(c) || text::is_invisible(c);
    EXPECT_EQ(text::is_shown_escaped(c), refused) << std::hex << static_cast<unsigned>(c);
    if (refused) {
      ++escaped;
      const bool short_form = c == '\n' || c == '\r' || c == '\t';
      if (!short_form) {
        EXPECT_EQ(shown, hex_escape(c)) << std::hex << static_cast<unsigned>(c);
      }
      EXPECT_EQ(shown.find(raw), std::string::npos) << std::hex << static_cast<unsigned>(c);
    } else if (c != '\\' && c != '"') {
      EXPECT_EQ(shown, raw) << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_GT(escaped, 4000u);  // the tag and variation-selector ranges alone hold more
}

// The characters that reorder text or mark its direction, each of which can make a quoted name
// read as another: the embeddings and overrides, the isolates, the marks.
TEST(Text, EveryBidirectionalControlIsShownEscaped) {
  const char32_t controls[] = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C,
                               0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
  for (char32_t c : controls) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_TRUE(text::is_unsafe_for_terminal(c));
    EXPECT_EQ(text::shown("a" + utf8(c) + "b").str(), "a" + hex_escape(c) + "b");
    EXPECT_EQ(text::shown(utf8(c), text::Quotes::Double).str(), "\"" + hex_escape(c) + "\"");
    EXPECT_EQ(text::excerpt(utf8(c) + "\n").str(), hex_escape(c));
    EXPECT_EQ(text::shown_lines("x\n" + utf8(c)).str(), "x\n" + hex_escape(c));
  }
}

TEST(Text, WhiteSpaceAndDigitsFollowUnicode) {
  struct Case {
    char32_t c;
    bool space, digit;
  };
  const Case cases[] = {
      {U' ', true, false},    {U'\t', true, false},   {U'\v', true, false},
      {U'\r', true, false},   {0x85, true, false},    {0xA0, true, false},
      {0x1680, true, false},  {0x2009, true, false},  {0x2028, true, false},
      {0x3000, true, false},  {0x200B, false, false}, {0x1C, false, false},
      {U'0', false, true},    {U'9', false, true},    {U'/', false, false},
      {U':', false, false},   {0x663, false, true},   {0xFF19, false, true},
      {0x1D7CE, false, true}, {0x1D7FF, false, true}, {0x1E4F9, false, true},
      {0xB2, false, false},   {0x2460, false, false}, {0x1D800, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(text::is_white_space(c.c), c.space);
    EXPECT_EQ(text::is_decimal_digit(c.c), c.digit);
  }
}

TEST(Text, TrimmingRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(text::trim_end("a b \t\n\u3000\u00a0"), "a b");
  EXPECT_EQ(text::trim_end("a\u200b"), "a\u200b");
  EXPECT_EQ(text::trim_end(" \n "), "");
  EXPECT_EQ(text::trim_end("a\xff "), "a\xff");
  EXPECT_EQ(text::trim_start("\u2003\t at x "), "at x ");
  EXPECT_EQ(text::trim_start("   "), "");
}

TEST(Text, DecodingStepsOverMalformedBytesOneAtATime) {
  const std::string text = "a\xC3\xA9\xE2\x82 \xF0\x9F\x98\x80";
  std::vector<char32_t> seen;
  for (size_t pos = 0; pos < text.size();)
    seen.push_back(text::next_code_point(text, pos));
  EXPECT_EQ(seen, (std::vector<char32_t>{U'a', 0xE9, 0xFFFD, 0xFFFD, U' ', 0x1F600}));
}

// Encoding is the inverse of decoding for every scalar value; a surrogate keeps its three bytes,
// which are not well-formed UTF-8.
TEST(Text, EncodingEveryCodePointDecodesBack) {
  for (char32_t c = 0; c < 0x110000; ++c) {
    std::string bytes;
    text::append_utf8(bytes, c);
    const bool surrogate = c >= 0xD800 && c < 0xE000;
    const size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    ASSERT_EQ(bytes.size(), length) << std::hex << uint32_t(c);
    text::Utf8Step step = text::decode_utf8(bytes);
    ASSERT_EQ(step.valid, !surrogate) << std::hex << uint32_t(c);
    if (!surrogate) {
      ASSERT_EQ(step.code_point, c);
    }
  }
  std::string bytes = "x";
  for (char32_t c : {U'\u00e9', U'\u20ac', U'\U0001F600', char32_t{0xD800}})
    text::append_utf8(bytes, c);
  EXPECT_EQ(bytes, "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xA0\x80");
}

// The parts a message is made of: literals and numbers as they are, outside text in its shown
// forms.
TEST(Message, OutsideTextGoesInOnlyInAShownForm) {
  const std::string long_line(150, 'x');
  struct Case {
    const char* name;
    text::Message message;
    std::string expected;
  };
  const Case cases[] = {
      {"literal and numbers", text::Message("at byte ") + 42 + "/" + uint64_t{7} + " " + -1,
       "at byte 42/7 -1"},
      {"a small unsigned integer is a number", text::Message("version ") + uint8_t{3}, "version 3"},
      {"shown", "path '" + text::shown("a\x1b[2K\r\"b\\\xff\u202e") + "'",
       "path 'a\\u{1b}[2K\\r\\\"b\\\\\\xFF\\u{202e}'"},
      {"shown: characters that show nothing",
       text::shown("o/r\U000E0002\u034f\u115f\u2065\u3164\ufe0f\ufff0\U000E0000\U000E001F"),
       "o/r\\u{e0002}\\u{34f}\\u{115f}\\u{2065}\\u{3164}\\u{fe0f}\\u{fff0}\\u{e0000}\\u{e001f}"},
      {"shown cuts after 256 bytes", text::shown(std::string(300, 'y')),
       std::string(256, 'y') + "..."},
      {"quoted", "name " + text::shown("o\tr", text::Quotes::Double), "name \"o\\tr\""},
      // Quoted parts: the quotes around the shown form, escaped within, cut within.
      {"single quotes, a double quote escaped within", text::shown("a\"b'c", text::Quotes::Single),
       "'a\\\"b'c'"},
      {"double quotes, a double quote escaped within", text::shown("a\"b", text::Quotes::Double),
       "\"a\\\"b\""},
      {"quoted and cut after 256 bytes", text::shown(std::string(300, 'y'), text::Quotes::Single),
       "'" + std::string(256, 'y') + "...'"},
      {"an empty text quoted", text::shown("", text::Quotes::Single), "''"},
      {"excerpt quoted: the mark of more lines inside",
       text::excerpt("v\x1b\nw", text::Quotes::Single), "'v\\u{1b}...'"},
      {"excerpt in double quotes", text::excerpt("a\"b\r\n", text::Quotes::Double), "\"a\\\"b\""},
      {"pieces quoted as one",
       text::in_quotes(text::shown("/d\x1b/") + text::excerpt("x\ny"), text::Quotes::Single),
       "'/d\\u{1b}/x...'"},
      {"excerpt: the first line", text::excerpt("value\nsecond line\n"), "value..."},
      {"excerpt: one line with its line feed", text::excerpt("value\n"), "value"},
      {"excerpt: a carriage return before the line feed", text::excerpt("value\r\n"), "value"},
      {"excerpt: a lone carriage return stays", text::excerpt("a\rb"), "a\\rb"},
      {"excerpt: cut after 100 bytes", text::excerpt(long_line + "\nmore"),
       std::string(100, 'x') + "..."},
      {"excerpt: exactly 100 bytes", text::excerpt(long_line.substr(0, 100)),
       std::string(100, 'x')},
      {"excerpt: empty", text::excerpt(""), ""},
      {"excerpt: nothing but line feeds", text::excerpt("\n\n"), "..."},
      {"lines keep their line feeds, quotes and backslashes",
       text::shown_lines("a\n\"b\\\"\n\x1b\xc2\x9b\u2028c"),
       "a\n\"b\\\"\n\\u{1b}\\u{9b}\\u{2028}c"},
      {"a Literal", text::Message(text::Literal(std::string_view("constant"))), "constant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message.str(), c.expected);
  }
}

}  // namespace
