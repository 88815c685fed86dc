#include "term/term.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(term::lossy_utf8(c.in), c.out) << c.in;
    EXPECT_EQ(term::valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Styling, PaintAndStrip) {
  term::Style red_bold{.bold = true, .fg = term::Color::Red};
  EXPECT_EQ(term::paint(red_bold, "x"), "\x1b[1m\x1b[31mx\x1b[0m");
  EXPECT_EQ(term::paint({}, "x"), "x");
  EXPECT_EQ(term::paint({.dim = true}, ""), "\x1b[2m\x1b[0m");
  EXPECT_EQ(term::strip_escapes("a\x1b[1m\x1b[36mb\x1b[0mc"), "abc");
  // Escape bytes in outside text never cut a multi-byte character in two.
  const std::string R = "\xEF\xBF\xBD";
  EXPECT_EQ(term::strip_escapes("\x1b" + R), R);
  EXPECT_EQ(term::strip_escapes("\x1b[" + R + "m"), "[" + R + "m");
  EXPECT_EQ(term::strip_escapes("x\x1b"), "x");
  EXPECT_EQ(term::strip_escapes("\x1b(B\x1b[38;5;1mz"), "z");
}

}  // namespace
