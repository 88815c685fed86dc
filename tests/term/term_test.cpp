/*
 * Checks the exact bytes painting emits and what stripping leaves of whole, broken and cut-off
 * escape sequences.
 */
#include "term/term.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Styling, PaintAndStrip) {
  term::Style red_bold{.bold = true, .fg = term::Color::Red};
  EXPECT_EQ(term::paint(red_bold, "x"), "\x1b[1m\x1b[31mx\x1b[0m");
  EXPECT_EQ(term::paint({}, "x"), "x");
  // Empty text still gets its codes and the reset; only an empty style adds nothing.
  EXPECT_EQ(term::paint({.dim = true}, ""), "\x1b[2m\x1b[0m");
  EXPECT_EQ(term::strip_escapes("a\x1b[1m\x1b[36mb\x1b[0mc"), "abc");
  // Escape bytes in outside text never cut a multi-byte character in two.
  const std::string R = "\xEF\xBF\xBD";
  EXPECT_EQ(term::strip_escapes("\x1b" + R), R);
  // R cannot continue the sequence, so only ESC goes and the rest stays.
  EXPECT_EQ(term::strip_escapes("\x1b[" + R + "m"), "[" + R + "m");
  EXPECT_EQ(term::strip_escapes("x\x1b"), "x");
  EXPECT_EQ(term::strip_escapes("\x1b(B\x1b[38;5;1mz"), "z");
}

}  // namespace
