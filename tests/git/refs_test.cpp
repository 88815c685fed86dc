// Ref names, loose ref files, packed-refs lookups and the worktree-aware store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git/refs/refs.hpp"
#include "support.hpp"

namespace {

using git::PackedRefs;

// Left-pads the decimal digits of `i` with 'a' to 40 characters, so hex_of(12) is 38 letters 'a'
// and then "12". For `i` of zero or more the result is valid lower-case hex and differs for each
// `i`, so it can be compared directly with what git::to_hex returns.
std::string hex_of(int i) {
  std::string h = std::to_string(i);
  return std::string(40 - h.size(), 'a') + h;
}

TEST(RefNames, FollowGitRules) {
  // A dot inside a component, an upper-case name without "refs/" and bytes above 0x7f are all
  // accepted. These are the near neighbours of names refused below.
  for (const char* good : {"HEAD", "refs/heads/main", "refs/heads/a.b", "refs/tags/v1.0-rc/x",
                           "FETCH_HEAD", "refs/heads/caf\xc3\xa9"})
    EXPECT_TRUE(git::is_valid_ref_name(good)) << good;
  // Each entry breaks a rule at one spot, so a failure points at that rule. Dots are refused at
  // the start of a component, at the end of the name and when doubled, while the single inner dot
  // of "refs/heads/a.b" passes above.
  for (const char* bad : {"",
                          "@",
                          "refs/heads/",
                          "/refs/heads/x",
                          "refs//heads",
                          "refs/heads/.x",
                          "refs/heads/x.lock",
                          "refs/heads/a..b",
                          "refs/heads/x.",
                          "refs/heads/a b",
                          "refs/heads/a~1",
                          "refs/heads/a^",
                          "refs/heads/a:b",
                          "refs/heads/a?",
                          "refs/heads/a*",
                          "refs/heads/[a",
                          "refs/heads/a\\b",
                          "refs/heads/a@{1}",
                          "refs/heads/\x01",
                          "refs/heads/\x7f",
                          "../config",
                          "refs/../../x"})
    EXPECT_FALSE(git::is_valid_ref_name(bad)) << bad;
}

TEST(LooseRefs, ParseBothFormsAndRejectTheRest) {
  // The digits are in mixed case on purpose: parsing takes both cases, and to_hex below gives back
  // lower case only.
  std::string id = "0123456789abcdef0123456789ABCDEF01234567";
  auto direct = git::parse_loose_ref(id + "\n");
  ASSERT_TRUE(direct && !direct->symbolic);
  EXPECT_EQ(git::to_hex(direct->id), "0123456789abcdef0123456789abcdef01234567");
  // Text after the id is ignored when whitespace separates the two, which is how FETCH_HEAD lines
  // look. The same id followed directly by "x" is refused below.
  auto fetch_head = git::parse_loose_ref(id + "\tnot-for-merge branch 'x'\n");
  ASSERT_TRUE(fetch_head && !fetch_head->symbolic);
  // Spaces after "ref:" and trailing spaces and line feeds are not part of the target.
  auto sym = git::parse_loose_ref("ref:   refs/heads/main \n\n");
  ASSERT_TRUE(sym && sym->symbolic);
  EXPECT_EQ(sym->target, "refs/heads/main");
  // In order: no text, 39 digits, 41 digits, a non-space right after the id, a 64-digit id, a ref
  // name without "ref:", and 40 characters of which the last is not hex.
  for (std::string bad : {std::string(""), id.substr(0, 39), id + "0", id + "x",
                          std::string(64, 'a'), std::string("refs/heads/main"), id.substr(1) + "z"})
    EXPECT_FALSE(git::parse_loose_ref(bad)) << bad;
}

// The name of record `i` of packed_text: every seventh one is longer than the small windows
// below, so that a record (and the peel line after it) spans several of them.
std::string tag_name(int i) {
  // Starting at 100000 keeps the number six digits wide, so byte order equals numeric order and
  // the text really is sorted when its header says so. The "/" suffix does not disturb this:
  // "t100007/xxx" still sorts before "t100008".
  std::string name = "refs/tags/t" + std::to_string(100000 + i);
  if (i % 7 == 0) name += "/" + std::string(150, 'x');
  return name;
}

// A packed-refs text with `count` records, every third one peeled.
std::string packed_text(int count, const std::string& header) {
  std::string text = header;
  for (int i = 0; i < count; ++i) {
    text += hex_of(i) + " " + tag_name(i) + "\n";
    // A peel line belongs to the record just before it. Adding 7 makes the peeled id differ from
    // that record's own id, so a reader that mixes up the two is noticed: record 3 ends in "3" and
    // its peel line in "10".
    if (i % 3 == 0) text += std::string("^") + hex_of(i + 7) + "\n";
  }
  return text;
}

// The file is read through a window of positioned reads; these sizes put window edges
// everywhere: inside ids, names and peel lines, and windows smaller than one record.
constexpr size_t REF_WINDOWS[] = {1, 13, 64, 100, 4096, 1 << 20};

TEST(PackedRefs, SortedAndUnsortedLookupsAgree) {
  const int count = 500;
  for (size_t window : REF_WINDOWS)
    for (const char* header :
         {"# pack-refs with: peeled fully-peeled sorted \n", "# pack-refs with: peeled \n", ""}) {
      SCOPED_TRACE("window " + std::to_string(window));
      std::string text = packed_text(count, header);
      auto refs = PackedRefs::parse(text, "packed-refs", window);
      ASSERT_TRUE(refs.has_value()) << refs.error().render();
      for (int i = 0; i < count; ++i) {
        // The result has two layers: the outer one fails when the file cannot be read or parsed,
        // the inner one is empty when the ref is not there. Both are checked separately here and
        // for the absent names.
        auto found = refs->find(tag_name(i));
        ASSERT_TRUE(found.has_value()) << found.error().render();
        ASSERT_TRUE(found->has_value()) << header << i;
        EXPECT_EQ(git::to_hex((*found)->id), hex_of(i));
        EXPECT_EQ((*found)->peeled.has_value(), i % 3 == 0);
        if (i % 3 == 0) {
          EXPECT_EQ(git::to_hex(*(*found)->peeled), hex_of(i + 7));
        }
      }
      // Near misses around the records t100000 to t100499. "refs/a" and "zzz" sort before and
      // after everything, "t10000" is a prefix of every number, "t100499x" is the last name plus
      // one character, and "t100007/xx" is a cut-off form of a stored long name. A search that
      // compares only a common prefix would wrongly match some of them.
      for (const char* absent :
           {"refs/tags/t0", "refs/tags/t1000000", "refs/tags/t10000", "refs/tags/t1000000000",
            "refs/tags/t100499x", "refs/tags/t100007/xx", "refs/a", "zzz"}) {
        auto found = refs->find(absent);
        ASSERT_TRUE(found.has_value()) << found.error().render();
        EXPECT_FALSE(found->has_value()) << absent;
      }
    }
}

TEST(PackedRefs, EmptyAndHeaderOnlyFilesHoldNothing) {
  // With nothing to search, a lookup must report an absent ref and not an error.
  for (const char* text : {"", "# pack-refs with: peeled fully-peeled sorted \n"}) {
    auto refs = PackedRefs::parse(text, "packed-refs");
    ASSERT_TRUE(refs.has_value());
    auto found = refs->find("refs/heads/main");
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(found->has_value());
  }
}

TEST(PackedRefs, DamagedFilesGiveErrors) {
  // Records after this header are looked up on the promise that they are sorted, and damage in
  // them gives the `lookup` message. The same kinds of damage without a header give `iterate`
  // instead.
  const std::string sorted = "# pack-refs with: peeled fully-peeled sorted \n";
  const std::string rec = hex_of(1) + " refs/heads/main\n";
  const char* lookup = "A packed ref lookup failed";
  const char* iterate =
      "The packed-refs file did not have a header or wasn't "
      "sorted and could not be iterated";
  // One kind of damage per case: a wrong header, a header or record without its line feed, a peel
  // line with no record before it, an id that is short or not hex, a wrong separator, and text
  // after a peeled id.
  struct {
    std::string text;
    const char* message;
  } cases[] = {
      {std::string("# garbage\n") + rec,
       "The header could not be parsed, even though first "
       "line started with '#'"},
      {"# pack-refs with: sorted",
       "The header could not be parsed, even "
       "though first line started with '#'"},
      {sorted + hex_of(1) + " refs/heads/main", lookup},
      {sorted + "^" + hex_of(2) + "\n", lookup},
      {sorted + "short refs/heads/main\n", lookup},
      {sorted + hex_of(1) + "Xrefs/heads/main\n", lookup},
      {sorted + rec + "^" + hex_of(2) + "junk\n", lookup},
      {sorted + std::string(40, 'g') + " refs/heads/main\n", lookup},
      {std::string("^") + hex_of(2) + "\n" + rec, iterate},
      {"short refs/heads/main\n", iterate},
      {std::string(40, 'g') + " refs/heads/main\n", iterate},
  };
  for (size_t window : REF_WINDOWS)
    for (const auto& c : cases) {
      SCOPED_TRACE("window " + std::to_string(window));
      auto refs = PackedRefs::parse(c.text, "packed-refs", window);
      std::string message;
      // The error may come from parse or from the later find, and the test accepts either stage as
      // long as the message is the expected one.
      if (!refs) {
        message = refs.error().message().str();
      } else {
        auto found = refs->find("refs/heads/main");
        // An absent ref would count as a value here, so this also rules out damage being passed
        // off as "not found".
        ASSERT_FALSE(found.has_value()) << c.text;
        message = found.error().message().str();
      }
      EXPECT_EQ(message, c.message) << c.text;
    }
}

// A record's line may be 64 KiB long (without its line feed), sorted or not: the refs around
// it and the long one itself are found. One byte more is refused with one line, whichever way
// the lookup meets it (a binary search walking back or forward through it, a scan).
TEST(PackedRefs, LinesUpTo64KiBAreReadAndLongerOnesRefused) {
  const std::string refused = "Refusing to read more than 65536 bytes in one line of packed-refs";
  for (const char* header : {"# pack-refs with: peeled fully-peeled sorted \n", ""})
    for (size_t line : {size_t{65536}, size_t{65537}})
      for (size_t window : REF_WINDOWS) {
        SCOPED_TRACE(std::string(*header ? "sorted" : "unsorted") + ", line of " +
                     std::to_string(line) + ", window " + std::to_string(window));
        // The id and its space take 41 bytes and "refs/heads/l" takes 12, so the padding brings
        // the line to exactly `line` bytes: 65483 times 'x' for 65536. The line feed is not
        // counted.
        const std::string long_name = "refs/heads/l" + std::string(line - 41 - 12, 'x');
        // The names a, l... and main are in byte order, so the text is valid under both headers.
        const std::string text = header + hex_of(1) + " refs/heads/a\n" + hex_of(2) + " " +
                                 long_name + "\n" + hex_of(3) + " refs/heads/main\n";
        // Parsing succeeds even with the oversized line, so the refusal has to come from find. The
        // largest window, 1048576 bytes, holds the whole text, which shows that the limit does not
        // depend on the window size.
        auto refs = PackedRefs::parse(text, "packed-refs", window);
        ASSERT_TRUE(refs.has_value()) << refs.error().render();
        for (const std::string& name : {std::string("refs/heads/main"), long_name}) {
          auto found = refs->find(name);
          if (line <= 65536) {
            ASSERT_TRUE(found.has_value()) << found.error().render();
            ASSERT_TRUE(found->has_value());
            EXPECT_EQ(git::to_hex((*found)->id), hex_of(name == long_name ? 2 : 3));
          } else {
            // This holds for refs/heads/main too, although its own record is short and well
            // formed.
            ASSERT_FALSE(found.has_value());
            EXPECT_EQ(found.error().message().str(), refused);
          }
        }
      }
}

// Every ref git packs is found with git's id, and its peel line is git's fully
// peeled id.
TEST(PackedRefs, AgreeWithGit) {
  support::GitSandbox sb;
  std::string repo = sb.make_repo("repo");
  sb.git(repo, {"tag", "-a", "v1", "-m", "one"});
  // v2 tags the tag v1, so its fully peeled id is the commit. Stopping after one step would give
  // v1's tag object instead.
  sb.git(repo, {"tag", "-a", "v2", "v1", "-m", "two"});
  sb.git(repo, {"tag", "light"});
  sb.git(repo, {"branch", "feature/x"});
  // Packing also removes the loose files, so the reads below can only be answered from
  // packed-refs, as the `packed` check confirms.
  sb.git(repo, {"pack-refs", "--all"});
  git::RefStore store(repo + "/.git", repo + "/.git");
  std::string list = sb.git(repo, {"for-each-ref", "--format=%(refname)"});
  int checked = 0;
  for (size_t pos = 0; pos < list.size();) {
    size_t lf = list.find('\n', pos);
    std::string name = list.substr(pos, lf - pos);
    // Steps over the line feed, which for-each-ref prints after every name, the last one included.
    pos = lf + 1;
    auto ref = store.read(name);
    ASSERT_TRUE(ref.has_value()) << ref.error().render();
    ASSERT_TRUE(ref->has_value()) << name;
    EXPECT_TRUE((*ref)->packed);
    EXPECT_EQ(git::to_hex((*ref)->id), support::chomp(sb.git(repo, {"rev-parse", name})));
    // Git's "^{}" follows tags to the end and leaves any other object as it is. A ref without a
    // peel line must therefore give its own id here, which the else branch checks.
    std::string peeled = support::chomp(sb.git(repo, {"rev-parse", name + "^{}"}));
    if ((*ref)->peeled) {
      EXPECT_EQ(git::to_hex(*(*ref)->peeled), peeled) << name;
    } else {
      EXPECT_EQ(git::to_hex((*ref)->id), peeled) << name;
    }
    ++checked;
  }
  // The initial branch, feature/x, light, v1 and v2. The count keeps an empty or short listing
  // from passing unnoticed.
  EXPECT_EQ(checked, 5);
  auto missing = store.read("refs/heads/nope");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());
}

TEST(RefStore, PlacesRefsPerWorktree) {
  // The first path is the worktree's own git directory, the second the one shared by all
  // worktrees. HEAD-like names, refs/bisect and refs/worktree go to the first, branches to the
  // second.
  git::RefStore store("/r/.git/worktrees/wt", "/r/.git");
  EXPECT_EQ(store.loose_path("HEAD"), "/r/.git/worktrees/wt/HEAD");
  EXPECT_EQ(store.loose_path("ORIG_HEAD"), "/r/.git/worktrees/wt/ORIG_HEAD");
  EXPECT_EQ(store.loose_path("refs/bisect/bad"), "/r/.git/worktrees/wt/refs/bisect/bad");
  EXPECT_EQ(store.loose_path("refs/worktree/x"), "/r/.git/worktrees/wt/refs/worktree/x");
  EXPECT_EQ(store.loose_path("refs/heads/main"), "/r/.git/refs/heads/main");
  // The "main-worktree/" prefix is dropped and the rest is placed in the shared directory, whereas
  // "worktrees/other/" stays in the path because that is where the other worktree's files are.
  EXPECT_EQ(store.loose_path("main-worktree/HEAD"), "/r/.git/HEAD");
  EXPECT_EQ(store.loose_path("worktrees/other/HEAD"), "/r/.git/worktrees/other/HEAD");
}

TEST(RefStore, LooseRefsShadowPackedOnesAndBrokenFilesFail) {
  support::TempDir dir;
  std::string gd = dir.path();
  support::write_file(gd + "/packed-refs",
                      std::string("# pack-refs with: peeled fully-peeled sorted \n") + hex_of(1) +
                          " refs/heads/main\n");
  // The loose file and the packed record hold different ids, so the id read back tells which of
  // them answered.
  support::write_file(gd + "/refs/heads/main", hex_of(2) + "\n");
  support::write_file(gd + "/refs/heads/broken", "not a ref\n");
  git::RefStore store(gd, gd);
  auto main = store.read("refs/heads/main");
  ASSERT_TRUE(main.has_value() && main->has_value());
  EXPECT_EQ(git::to_hex((*main)->id), hex_of(2));
  // A loose file that exists but does not parse is an error, not a reason to treat the ref as
  // missing.
  auto broken = store.read("refs/heads/broken");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message().str(),
            "The reference at \"refs/heads/broken\" could not be instantiated");
  // A directory where a loose ref would be falls back to packed-refs.
  support::write_file(gd + "/refs/heads/dir/x", hex_of(3) + "\n");
  // packed-refs holds only refs/heads/main, so the fallback ends with an empty result and no
  // error.
  auto dir_ref = store.read("refs/heads/dir");
  ASSERT_TRUE(dir_ref.has_value());
  EXPECT_FALSE(dir_ref->has_value());
}

}  // namespace
