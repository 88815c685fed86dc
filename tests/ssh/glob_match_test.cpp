// The matcher of one glob component (Include), against a table of cases and against the C
// library's fnmatch, which ssh's glob(3) calls on systems that have it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ssh/glob_match.hpp"

#if __has_include(<fnmatch.h>)
#include <fnmatch.h>
#define QUARVEL_HAVE_FNMATCH 1
#endif

namespace {

using ssh::detail::ComponentPattern;

std::optional<bool> match(std::string_view pattern, std::string_view name) {
  auto compiled = ComponentPattern::compile(pattern);
  if (!compiled) return std::nullopt;
  return compiled->matches(name);
}

TEST(GlobComponent, MatchesAsGlobDoes) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool match;
  };
  const Case cases[] = {
      // literals, '?', '*'
      {"config", "config", true},
      {"config", "Config", false},
      {"config", "config2", false},
      {"", "", true},
      {"", "a", false},
      {"?", "a", true},
      {"?", "", false},
      {"??", "a", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"*.conf", "a.conf", true},
      {"*.conf", "a.conf.bak", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "acb", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"**x", "x", true},
      // a leading dot only by a literal dot
      {"*", ".hidden", false},
      {"?hidden", ".hidden", false},
      {"[.]hidden", ".hidden", false},
      {"*.hidden", ".hidden", false},
      {".*", ".hidden", true},
      {".*", ".", true},
      {"\\.h*", ".hidden", true},
      {"a*", "a.b", true},  // a dot inside is nothing special
      // sets
      {"[ab]", "a", true},
      {"[ab]", "c", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[^a-c]", "b", false},
      {"[]a]", "]", true},
      {"[!]a]", "]", false},
      {"[!]a]", "b", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[z-a]", "m", false},  // a reversed range is empty
      {"[\\]]", "]", true},
      {"[a\\-z]", "b", false},  // an escaped '-' is no range
      {"[a\\-z]", "-", true},
      {"[[:digit:]]x", "7x", true},
      {"[[:digit:]]x", "ax", false},
      {"[![:alpha:]]", "1", true},
      {"[[:upper:][:digit:]]", "Q", true},
      {"[[:upper:][:digit:]]", "q", false},
      {"[[:xdigit:]]", "F", true},
      {"[[:space:]]", "\t", true},
      {"[\xe9]", "\xe9", true},  // bytes, as in the C locale
      {"?", "\xc3", true},
      // unterminated '[' is itself
      {"[", "[", true},
      {"[ab", "[ab", true},
      {"[ab", "a", false},
      {"[!]", "[!]", true},
      // escapes
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"\\?", "?", true},
      {"\\[ab]", "[ab]", true},
      {"\\a", "a", true},
      {"a\\", "a", false},  // a pattern ending in '\' matches nothing
      {"a\\", "a\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pattern \"" << c.pattern << "\" name \"" << c.name << '"');
    EXPECT_EQ(match(c.pattern, c.name), std::optional<bool>(c.match));
  }
}

TEST(GlobComponent, RefusesWhatItDoesNotImplement) {
  for (std::string_view pattern :
       {"[[=a=]]", "[[.a.]]", "[[:alpha]", "[[:nope:]]", "[a-[:digit:]]", "[[:digit:]-z]"}) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(ComponentPattern::compile(pattern), std::nullopt);
  }
}

// The time is the length of the name times the pattern's: a pattern of many stars against a long
// name that almost matches finishes at once (exponential backtracking would not).
TEST(GlobComponent, ManyStarsDoNotBacktrackWithoutEnd) {
  const std::string pattern = std::string(40, '*') + "a*" + std::string(40, '*') + "b";
  const std::string name(255, 'a');
  EXPECT_EQ(match(pattern, name), std::optional<bool>(false));
  EXPECT_EQ(match(pattern, name + "b"), std::optional<bool>(true));
}

// Random patterns and names over the bytes that mean something to a glob: wherever the matcher
// takes a pattern, it agrees with glibc's fnmatch(FNM_PERIOD) in the C locale (the glob(3) that
// OpenSSH uses on Linux distributions).
TEST(GlobComponent, AgreesWithTheCLibrarysFnmatch) {
#if !defined(QUARVEL_HAVE_FNMATCH)
  GTEST_SKIP() << "this C library has no fnmatch to compare with";
#elif !defined(__GLIBC__)
  GTEST_SKIP() << "only glibc's fnmatch is the reference: musl's reads a backslash differently "
                  "(inside brackets, before a leading period, at the end of a pattern)";
#else
  constexpr std::string_view pattern_bytes = "ab.*?[]!^-\\:*?[]";
  constexpr std::string_view name_bytes = "ab.-]![^\\:*?A1 \xe9";
  const std::string_view class_names[] = {"[:alpha:]", "[:digit:]", "[:upper:]", "[:punct:]",
                                          "[:space:]"};
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  auto next = [&state](std::uint64_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % bound;
  };
  int compared = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string pattern;
    for (auto n = next(9); n > 0; --n) {
      if (next(12) == 0) {
        pattern += class_names[next(std::size(class_names))];
      } else {
        pattern += pattern_bytes[next(pattern_bytes.size())];
      }
    }
    std::string name;
    for (auto n = next(7); n > 0; --n)
      name += name_bytes[next(name_bytes.size())];
    auto compiled = ComponentPattern::compile(pattern);
    if (!compiled) continue;
    ++compared;
    const bool want = ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0;
    ASSERT_EQ(compiled->matches(name), want)
        << "pattern \"" << pattern << "\" name \"" << name << '"';
  }
  // Most patterns are taken: the comparison covers the matcher, not only its refusals.
  EXPECT_GT(compared, 150000);
#endif
}

}  // namespace
