#include "text/text.hpp"

#include <gtest/gtest.h>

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

}  // namespace
