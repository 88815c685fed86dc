// The glob matcher of conditional includes, on the pathname cases Git's own tests pin down.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/config_parse.hpp"

namespace {

// One match to try: `fold` asks for letter case to be ignored, `match` is the expected answer.
struct Case {
  std::string pattern;
  std::string text;
  bool fold;
  bool match;
};

TEST(Wildmatch, PathnameSemantics) {
  const std::vector<Case> cases{
      {"foo", "foo", false, true},
      {"foo", "bar", false, false},
      {"???", "foo", false, true},
      {"foo?bar", "foo/bar", false, false},
      {"*", "foo/bar", false, false},
      {"foo/*", "foo/bar/baz", false, false},
      {"*.git", "/x/y.git", false, false},
      {"**", "foo/bar", false, true},
      {"foo/**", "foo/bar/baz", false, true},
      {"foo/**/bar", "foo/bar", false, true},
      {"foo/**/bar", "foo/x/y/bar", false, true},
      {"**/foo", "foo", false, true},
      {"**/foo", "/a/b/foo", false, true},
      {"**/foo", "/a/b/foox", false, false},
      {"foo**bar", "foo/bar", false, false},
      {"[a-c]at", "bat", false, true},
      {"[!a-c]at", "bat", false, false},
      {"[^a-c]at", "dat", false, true},
      {"a[/]b", "a/b", false, false},
      {"[]]", "]", false, true},
      {"[abc", "a", false, false},
      {"\\*", "*", false, true},
      {"\\*", "a", false, false},
      {"[[:digit:]]x", "5x", false, true},
      {"[[:digit:][:upper:]]", "Q", false, true},
      {"[[:nope:]]", "a", false, false},
      {"[[:upper:]]", "a", true, true},
      {"FOO/**", "foo/Bar", true, true},
      {"FOO", "foo", false, false},
      {"[A-C]", "b", true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(git::detail::wildmatch(c.pattern, c.text, c.fold), c.match)
        << c.pattern << " vs " << c.text << (c.fold ? " (folding case)" : "");
}

}  // namespace
