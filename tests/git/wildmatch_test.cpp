// The glob matcher of conditional includes, on the pathname cases Git's own tests pin down.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "error/budget.hpp"
#include "git/config/wildmatch.hpp"

namespace {

struct MatchCase {
  std::string pattern;
  std::string text;
  bool fold;
  bool match;
};

constexpr err::Bound PLENTY{"take", uint64_t(1) << 40, "steps"};

TEST(Wildmatch, PathnameSemantics) {
  const std::vector<MatchCase> cases{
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

// Git's own wildmatch cases (t3070-wildmatch.sh), in the two pathname modes: as written and
// folding case.
TEST(Wildmatch, GitsOwnCases) {
  struct Row {
    const char* text;
    const char* pattern;
    bool match;
    bool match_folding_case;
  };
  const Row rows[] = {
      {R"(foo)", R"(foo)", true, true},
      {R"(foo)", R"(bar)", false, false},
      {R"()", R"()", true, true},
      {R"(foo)", R"(???)", true, true},
      {R"(foo)", R"(??)", false, false},
      {R"(foo)", R"(*)", true, true},
      {R"(foo)", R"(f*)", true, true},
      {R"(foo)", R"(*f)", false, false},
      {R"(foo)", R"(*foo*)", true, true},
      {R"(foobar)", R"(*ob*a*r*)", true, true},
      {R"(aaaaaaabababab)", R"(*ab)", true, true},
      {R"(foo*)", R"(foo\*)", true, true},
      {R"(foobar)", R"(foo\*bar)", false, false},
      {R"(f\oo)", R"(f\\oo)", true, true},
      {R"(ball)", R"(*[al]?)", true, true},
      {R"(ten)", R"([ten])", false, false},
      {R"(ten)", R"(**[!te])", true, true},
      {R"(ten)", R"(**[!ten])", false, false},
      {R"(ten)", R"(t[a-g]n)", true, true},
      {R"(ten)", R"(t[!a-g]n)", false, false},
      {R"(ton)", R"(t[!a-g]n)", true, true},
      {R"(ton)", R"(t[^a-g]n)", true, true},
      {R"(a]b)", R"(a[]]b)", true, true},
      {R"(a-b)", R"(a[]-]b)", true, true},
      {R"(a]b)", R"(a[]-]b)", true, true},
      {R"(aab)", R"(a[]-]b)", false, false},
      {R"(aab)", R"(a[]a-]b)", true, true},
      {R"(])", R"(])", true, true},
      {R"(foo/baz/bar)", R"(foo*bar)", false, false},
      {R"(foo/baz/bar)", R"(foo**bar)", false, false},
      {R"(foobazbar)", R"(foo**bar)", true, true},
      {R"(foo/baz/bar)", R"(foo/**/bar)", true, true},
      {R"(foo/baz/bar)", R"(foo/**/**/bar)", true, true},
      {R"(foo/b/a/z/bar)", R"(foo/**/bar)", true, true},
      {R"(foo/b/a/z/bar)", R"(foo/**/**/bar)", true, true},
      {R"(foo/bar)", R"(foo/**/bar)", true, true},
      {R"(foo/bar)", R"(foo/**/**/bar)", true, true},
      {R"(foo/bar)", R"(foo?bar)", false, false},
      {R"(foo/bar)", R"(foo[/]bar)", false, false},
      {R"(foo/bar)", R"(foo[^a-z]bar)", false, false},
      {R"(foo/bar)", R"(f[^eiu][^eiu][^eiu][^eiu][^eiu]r)", false, false},
      {R"(foo-bar)", R"(f[^eiu][^eiu][^eiu][^eiu][^eiu]r)", true, true},
      {R"(foo)", R"(**/foo)", true, true},
      {R"(XXX/foo)", R"(**/foo)", true, true},
      {R"(bar/baz/foo)", R"(**/foo)", true, true},
      {R"(bar/baz/foo)", R"(*/foo)", false, false},
      {R"(foo/bar/baz)", R"(**/bar*)", false, false},
      {R"(deep/foo/bar/baz)", R"(**/bar/*)", true, true},
      {R"(deep/foo/bar/baz/)", R"(**/bar/*)", false, false},
      {R"(deep/foo/bar/baz/)", R"(**/bar/**)", true, true},
      {R"(deep/foo/bar)", R"(**/bar/*)", false, false},
      {R"(deep/foo/bar/)", R"(**/bar/**)", true, true},
      {R"(foo/bar/baz)", R"(**/bar**)", false, false},
      {R"(foo/bar/baz/x)", R"(*/bar/**)", true, true},
      {R"(deep/foo/bar/baz/x)", R"(*/bar/**)", false, false},
      {R"(deep/foo/bar/baz/x)", R"(**/bar/*/*)", true, true},
      {R"(acrt)", R"(a[c-c]st)", false, false},
      {R"(acrt)", R"(a[c-c]rt)", true, true},
      {R"(])", R"([!]-])", false, false},
      {R"(a)", R"([!]-])", true, true},
      {R"()", R"(\)", false, false},
      {R"(\)", R"(\)", false, false},
      {R"(XXX/\)", R"(*/\)", false, false},
      {R"(XXX/\)", R"(*/\\)", true, true},
      {R"(foo)", R"(foo)", true, true},
      {R"(@foo)", R"(@foo)", true, true},
      {R"(foo)", R"(@foo)", false, false},
      {R"([ab])", R"(\[ab])", true, true},
      {R"([ab])", R"([[]ab])", true, true},
      {R"([ab])", R"([[:]ab])", true, true},
      {R"([ab])", R"([[::]ab])", false, false},
      {R"([ab])", R"([[:digit]ab])", true, true},
      {R"([ab])", R"([\[:]ab])", true, true},
      {R"(?a?b)", R"(\??\?b)", true, true},
      {R"(abc)", R"(\a\b\c)", true, true},
      {R"(foo)", R"()", false, false},
      {R"(foo/bar/baz/to)", R"(**/t[o])", true, true},
      {R"(a1B)", R"([[:alpha:]][[:digit:]][[:upper:]])", true, true},
      {R"(a)", R"([[:digit:][:upper:][:space:]])", false, true},
      {R"(A)", R"([[:digit:][:upper:][:space:]])", true, true},
      {R"(1)", R"([[:digit:][:upper:][:space:]])", true, true},
      {R"(1)", R"([[:digit:][:upper:][:spaci:]])", false, false},
      {R"( )", R"([[:digit:][:upper:][:space:]])", true, true},
      {R"(.)", R"([[:digit:][:upper:][:space:]])", false, false},
      {R"(.)", R"([[:digit:][:punct:][:space:]])", true, true},
      {R"(5)", R"([[:xdigit:]])", true, true},
      {R"(f)", R"([[:xdigit:]])", true, true},
      {R"(D)", R"([[:xdigit:]])", true, true},
      {R"(_)",
       R"([[:alnum:][:alpha:][:blank:][:cntrl:][:digit:][:graph:][:lower:][:print:][:punct:][:space:][:upper:][:xdigit:]])",
       true, true},
      {R"(.)",
       R"([^[:alnum:][:alpha:][:blank:][:cntrl:][:digit:][:lower:][:space:][:upper:][:xdigit:]])",
       true, true},
      {R"(5)", R"([a-c[:digit:]x-z])", true, true},
      {R"(b)", R"([a-c[:digit:]x-z])", true, true},
      {R"(y)", R"([a-c[:digit:]x-z])", true, true},
      {R"(q)", R"([a-c[:digit:]x-z])", false, false},
      {R"(])", R"([\\-^])", true, true},
      {R"([)", R"([\\-^])", false, false},
      {R"(-)", R"([\-_])", true, true},
      {R"(])", R"([\]])", true, true},
      {R"(\])", R"([\]])", false, false},
      {R"(\)", R"([\]])", false, false},
      {R"(ab)", R"(a[]b)", false, false},
      {R"(a[]b)", R"(a[]b)", false, false},
      {R"(ab[)", R"(ab[)", false, false},
      {R"(ab)", R"([!)", false, false},
      {R"(ab)", R"([-)", false, false},
      {R"(-)", R"([-])", true, true},
      {R"(-)", R"([a-)", false, false},
      {R"(-)", R"([!a-)", false, false},
      {R"(-)", R"([--A])", true, true},
      {R"(5)", R"([--A])", true, true},
      {R"( )", R"([ --])", true, true},
      {R"($)", R"([ --])", true, true},
      {R"(-)", R"([ --])", true, true},
      {R"(0)", R"([ --])", false, false},
      {R"(-)", R"([---])", true, true},
      {R"(-)", R"([------])", true, true},
      {R"(j)", R"([a-e-n])", false, false},
      {R"(-)", R"([a-e-n])", true, true},
      {R"(a)", R"([!------])", true, true},
      {R"([)", R"([]-a])", false, false},
      {R"(^)", R"([]-a])", true, true},
      {R"(^)", R"([!]-a])", false, false},
      {R"([)", R"([!]-a])", true, true},
      {R"(^)", R"([a^bc])", true, true},
      {R"(-b])", R"([a-]b])", true, true},
      {R"(\)", R"([\])", false, false},
      {R"(\)", R"([\\])", true, true},
      {R"(\)", R"([!\\])", false, false},
      {R"(G)", R"([A-\\])", true, true},
      {R"(aaabbb)", R"(b*a)", false, false},
      {R"(aabcaa)", R"(*ba*)", false, false},
      {R"(,)", R"([,])", true, true},
      {R"(,)", R"([\\,])", true, true},
      {R"(\)", R"([\\,])", true, true},
      {R"(-)", R"([,-.])", true, true},
      {R"(+)", R"([,-.])", false, false},
      {R"(-.])", R"([,-.])", false, false},
      {R"(2)", R"([\1-\3])", true, true},
      {R"(3)", R"([\1-\3])", true, true},
      {R"(4)", R"([\1-\3])", false, false},
      {R"(\)", R"([[-\]])", true, true},
      {R"([)", R"([[-\]])", true, true},
      {R"(])", R"([[-\]])", true, true},
      {R"(-)", R"([[-\]])", false, false},
      {R"(-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1)",
       R"(-*-*-*-*-*-*-12-*-*-*-m-*-*-*)", true, true},
      {R"(-adobe-courier-bold-o-normal--12-120-75-75-X-70-iso8859-1)",
       R"(-*-*-*-*-*-*-12-*-*-*-m-*-*-*)", false, false},
      {R"(-adobe-courier-bold-o-normal--12-120-75-75-/-70-iso8859-1)",
       R"(-*-*-*-*-*-*-12-*-*-*-m-*-*-*)", false, false},
      {R"(XXX/adobe/courier/bold/o/normal//12/120/75/75/m/70/iso8859/1)",
       R"(XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*)", true, true},
      {R"(XXX/adobe/courier/bold/o/normal//12/120/75/75/X/70/iso8859/1)",
       R"(XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*)", false, false},
      {R"(abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txt)", R"(**/*a*b*g*n*t)", true, true},
      {R"(abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txtz)", R"(**/*a*b*g*n*t)", false, false},
      {R"(foo)", R"(*/*/*)", false, false},
      {R"(foo/bar)", R"(*/*/*)", false, false},
      {R"(foo/bba/arr)", R"(*/*/*)", true, true},
      {R"(foo/bb/aa/rr)", R"(*/*/*)", false, false},
      {R"(foo/bb/aa/rr)", R"(**/**/**)", true, true},
      {R"(abcXdefXghi)", R"(*X*i)", true, true},
      {R"(ab/cXd/efXg/hi)", R"(*X*i)", false, false},
      {R"(ab/cXd/efXg/hi)", R"(*/*X*/*/*i)", true, true},
      {R"(ab/cXd/efXg/hi)", R"(**/*X*/**/*i)", true, true},
      {R"(foo)", R"(fo)", false, false},
      {R"(foo/bar)", R"(foo/bar)", true, true},
      {R"(foo/bar)", R"(foo/*)", true, true},
      {R"(foo/bba/arr)", R"(foo/*)", false, false},
      {R"(foo/bba/arr)", R"(foo/**)", true, true},
      {R"(foo/bba/arr)", R"(foo*)", false, false},
      {R"(foo/bba/arr)", R"(foo**)", false, false},
      {R"(foo/bba/arr)", R"(foo/*arr)", false, false},
      {R"(foo/bba/arr)", R"(foo/**arr)", false, false},
      {R"(foo/bba/arr)", R"(foo/*z)", false, false},
      {R"(foo/bba/arr)", R"(foo/**z)", false, false},
      {R"(foo/bar)", R"(foo?bar)", false, false},
      {R"(foo/bar)", R"(foo[/]bar)", false, false},
      {R"(foo/bar)", R"(foo[^a-z]bar)", false, false},
      {R"(ab/cXd/efXg/hi)", R"(*Xg*i)", false, false},
      {R"(a)", R"([A-Z])", false, true},
      {R"(A)", R"([A-Z])", true, true},
      {R"(A)", R"([a-z])", false, true},
      {R"(a)", R"([a-z])", true, true},
      {R"(a)", R"([[:upper:]])", false, true},
      {R"(A)", R"([[:upper:]])", true, true},
      {R"(A)", R"([[:lower:]])", false, true},
      {R"(a)", R"([[:lower:]])", true, true},
      {R"(A)", R"([B-Za])", false, true},
      {R"(a)", R"([B-Za])", true, true},
      {R"(A)", R"([B-a])", false, true},
      {R"(a)", R"([B-a])", true, true},
      {R"(z)", R"([Z-y])", false, true},
      {R"(Z)", R"([Z-y])", true, true},
  };
  for (const auto& r : rows) {
    err::Budget plenty(PLENTY);
    EXPECT_EQ(git::detail::wildmatch(r.pattern, r.text, false, &plenty), r.match)
        << "'" << r.pattern << "' vs '" << r.text << "' (counted)";
    EXPECT_EQ(git::detail::wildmatch(r.pattern, r.text, false), r.match)
        << "'" << r.pattern << "' vs '" << r.text << "'";
    EXPECT_EQ(git::detail::wildmatch(r.pattern, r.text, true), r.match_folding_case)
        << "'" << r.pattern << "' vs '" << r.text << "' (folding case)";
  }
}

// The steps counted are the work done: a few per byte of the text for a pattern of literal
// parts, the pattern's length for one without wildcards, the product only for patterns whose
// stars all stay alive; and a budget that runs out stops the match without an answer, never
// with a wrong one.
TEST(Wildmatch, CountsTheWorkItDoes) {
  std::string path =
      "/home/u/src/clients/client-0299/engagements/current-and-archived-repositories";
  while (path.size() < 4000)
    path += "/component";
  path += "/.git";
  struct Row {
    std::string pattern;
    bool match;
    uint64_t most;  // steps allowed
  };
  std::string stars;
  for (int i = 0; i < 100; ++i)
    stars += "**/*o*";
  const Row rows[] = {
      {"**/src/clients/client-0299/engagements/current-and-archived-repositories/**", true,
       8 * path.size()},
      {"**/src/clients/client-0298/engagements/current-and-archived-repositories/**", false,
       8 * path.size()},
      {"/home/u/src/clients/client-0298/**", false, 64},
      {path, true, path.size() + 1},
      {"/home/u/src/*/client-0299/**", true, 8 * path.size()},
      {stars + "x", false, 1000 * path.size()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern.substr(0, 60));
    err::Budget budget(PLENTY);
    EXPECT_EQ(git::detail::wildmatch(row.pattern, path, false, &budget), row.match);
    EXPECT_LE(budget.done(), row.most);
    EXPECT_EQ(git::detail::wildmatch(row.pattern, path, false), row.match);
    // Short of what it took, the match stops without an answer.
    const err::Bound short_of{"take", budget.done() - 1, "steps"};
    err::Budget less(short_of);
    EXPECT_EQ(git::detail::wildmatch(row.pattern, path, false, &less), std::nullopt);
  }
  // The backtracking patterns that keep all their stars alive cost their length times the
  // path's, and are what a budget stops.
  err::Budget budget(PLENTY);
  EXPECT_EQ(git::detail::wildmatch(stars + "x", path, false, &budget), false);
  EXPECT_GE(budget.done(), 100 * path.size());
}

}  // namespace
