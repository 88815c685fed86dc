/*
 * Checks the err text helpers on code points and UTF-8 strings: white space and decimal digit
 * classes, trimming at either end, and decoding that carries on past malformed bytes.
 */
#include "error/text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Text, WhiteSpaceAndDigitsFollowUnicode) {
  struct Case {
    char32_t c;
    bool space, digit;
  };
  // '/' and ':' sit just outside '0' to '9', and 0x1D800 just past the last digit 0x1D7FF; 0xB2
  // (superscript two) and 0x2460 (circled one) are numeric but not decimal digits.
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
    EXPECT_EQ(err::is_white_space(c.c), c.space);
    EXPECT_EQ(err::is_decimal_digit(c.c), c.digit);
  }
}

TEST(Text, TrimmingRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(err::trim_end("a b \t\n\u3000\u00a0"), "a b");
  EXPECT_EQ(err::trim_end("a\u200b"), "a\u200b");
  EXPECT_EQ(err::trim_end(" \n "), "");
  // The malformed byte ends the trimming and is kept.
  EXPECT_EQ(err::trim_end("a\xff "), "a\xff");
  EXPECT_EQ(err::trim_start("\u2003\t at x "), "at x ");
  EXPECT_EQ(err::trim_start("   "), "");
}

TEST(Text, DecodingStepsOverMalformedBytesOneAtATime) {
  // E2 82 lacks its third byte, so each of the two yields its own 0xFFFD and the space after them
  // survives.
  const std::string text = "a\xC3\xA9\xE2\x82 \xF0\x9F\x98\x80";
  std::vector<char32_t> seen;
  // No increment here: next_code_point must advance pos, even on a bad byte, or the loop never
  // ends.
  for (size_t pos = 0; pos < text.size();)
    seen.push_back(err::next_code_point(text, pos));
  EXPECT_EQ(seen, (std::vector<char32_t>{U'a', 0xE9, 0xFFFD, 0xFFFD, U' ', 0x1F600}));
}

}  // namespace
