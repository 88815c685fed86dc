// The configuration reader against `git config` as the oracle: file syntax, includes, the
// order and scopes of the sources, and the environment overrides.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/config.hpp"
#include "git/config/config_loader.hpp"
#include "git/config/config_parse.hpp"
#include "git/config/config_store.hpp"
#include "git/repository.hpp"
#include "reftable_fixtures.hpp"
#include "support.hpp"

namespace {

using namespace std::string_literals;
using support::GitSandbox;
using support::ScopedCwd;
using support::ScopedEnv;
using support::write_file;

// One configuration value as `git config --list` shows it.
struct Item {
  std::string scope;  // empty when not asked for
  std::string key;    // section[.subsection].name
  // Unset for a key written without `=`, which differs from an empty value: ` novalue` leaves it
  // unset, ` empty =` makes it "".
  std::optional<std::string> value;
  bool operator==(const Item&) const = default;
};

// googletest prints items through this when a comparison fails. The "(no value)" suffix keeps an
// unset value apart from an empty one, which shows as `a.k=`.
std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << i.scope << (i.scope.empty() ? "" : " ") << i.key
            << (i.value ? "=" + *i.value : " (no value)");
}

// Reads `git config -z --list [--show-scope]` output: [scope NUL] key (LF value)? NUL.
std::vector<Item> parse_git_list(const std::string& out, bool with_scope) {
  std::vector<Item> items;
  size_t pos = 0;
  while (pos < out.size()) {
    Item item;
    if (with_scope) {
      // With scopes, an item takes two NUL-ended fields, so `pos` moves twice in one pass of the
      // loop: past the scope here and past the entry below.
      size_t nul = out.find('\0', pos);
      item.scope = out.substr(pos, nul - pos);
      pos = nul + 1;
    }
    size_t nul = out.find('\0', pos);
    std::string entry = out.substr(pos, nul - pos);
    pos = nul + 1;
    // Only the first LF separates key from value, since a value may hold line feeds itself.
    // "a.k\n" gives an empty value, "a.k\nx\ny" gives "x\ny", and "a.k" without an LF leaves the
    // value unset.
    size_t lf = entry.find('\n');
    item.key = entry.substr(0, lf);
    if (lf != std::string::npos) item.value = entry.substr(lf + 1);
    items.push_back(std::move(item));
  }
  return items;
}

// The names must be the words `--show-scope` prints, as they are compared as text. Git calls the
// scope of the environment overrides "command".
std::string scope_name(git::ConfigScope scope) {
  switch (scope) {
    case git::ConfigScope::System:
      return "system";
    case git::ConfigScope::Global:
      return "global";
    case git::ConfigScope::Local:
      return "local";
    case git::ConfigScope::Worktree:
      return "worktree";
    case git::ConfigScope::Environment:
      return "command";
  }
  return "?";
}

// The items of `sections`: stored sections (ConfigSections) or sections of their own.
template <class Sections>
std::vector<Item> flatten(const Sections& sections, bool with_scope) {
  std::vector<Item> items;
  for (const auto& s : sections) {
    // A subsection that is present but empty still adds its dot: `[a ""]` with `k = 3` becomes
    // `a..k`, whereas `[a]` gives `a.k`. A section without entries adds no item, just as git's
    // listing does not show it.
    std::string base = std::string(s.name) +
                       (s.subsection ? "." + std::string(*s.subsection) : std::string()) + ".";
    for (const auto& e : s.entries) {
      std::optional<std::string> value;
      // Copied into an owned string, so that the items depend neither on the storage of the
      // sections nor on which of the two section types was passed.
      if (e.value) value = std::string(*e.value);
      items.push_back({with_scope ? scope_name(s.scope) : "", base + std::string(e.name), value});
    }
  }
  return items;
}

// Our reading of one file (with includes) beside git's `git config --file --includes`.
struct FileCase {
  std::string name;
  std::string text;
};

class ConfigFile : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  ScopedEnv env;
  // Git runs as a child process with the sandbox's environment, but the reader runs inside this
  // process. Adopting the Git variables here lets both work from the same settings.
  void SetUp() override { env.adopt_git_env(sandbox.env()); }

  // `--includes` has to be asked for: with `--file`, Git does not follow include directives by
  // default, and the listing would hold the directives without the included values.
  support::RunResult git_list(const std::string& path) {
    return sandbox.try_git(sandbox.dir().path(),
                           {"config", "--file", path, "--includes", "-z", "--list"});
  }
  // The scope passed here plays no part in the value comparison, because `expect_same_values`
  // flattens without scopes.
  err::Result<std::vector<git::ConfigSection>> ours(const std::string& path) {
    return git::load_config_file(path, git::ConfigScope::Local, true, nullptr);
  }
  // The lists are compared as vectors, so order and repeated keys count as well as the values.
  // Sections without entries cannot show up here; `EmptySectionsAreKept` checks those.
  void expect_same_values(const std::string& path) {
    auto want = git_list(path);
    ASSERT_EQ(want.status, 0) << want.err;
    auto got = ours(path);
    ASSERT_TRUE(got.has_value()) << got.error().render();
    EXPECT_EQ(flatten(*got, false), parse_git_list(want.out, false));
  }
  // Both Git and this reader refuse the file, and Git's error holds this reader's message, which
  // goes to `message` when it is given.
  void expect_refused_alike(const std::string& path, std::string* message = nullptr) {
    // Git's stderr has more text around the message, hence the search for a substring. The ASSERT
    // macros only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE, and `message`
    // stays untouched when one of them fails.
    auto want = git_list(path);
    ASSERT_NE(want.status, 0);
    auto got = ours(path);
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(want.err.find(got.error().message().str()), std::string::npos)
        << "git: " << want.err << "ours: " << got.error().message().str();
    if (message) *message = got.error().message().str();
  }
};

TEST_F(ConfigFile, ValuesReadAsGitReadsThem) {
  // In the first row, `" x  y " z ` reads as ` x  y  z`: blanks inside the quotes stay, the one
  // before z stays as an inner blank, and the trailing one goes. A backslash at the line end joins
  // the next line with its indentation, so `abc` and `   def` give `abc   def`. The row with NUL
  // bytes needs its `s` suffix: built from a plain literal, the string would end at the first NUL.
  const std::vector<FileCase> cases{
      {"quoting",
       "[a]\n k = \" x  y \" z \n k = a\\tb\\\\c\\\"d\\n\\b\n"
       " k = \"a;b#c\" ; comment\n k = x # c\n k=\"\"  \n k = \t lead and trail \t\n"},
      {"continuation",
       "[a]\n k = abc\\\n   def\n k = \\\n   lead\n k = \"in \\\n quotes\"\n"
       " k = end\\"},
      {"comments", "# top\n; top\n[a] ; c\n k = v;c\n\n   \t[b]k=w#c\n"},
      {"subsections",
       "[Remote \"Origin\"]\n URL = x\n[remote \"origin\"]\n url = y\n"
       "[REMOTE.Up]\n url = z\n[a \"x\\\"y\\\\z\\t\"]\n k = 1\n[s.Sub \"Q\"]\n"
       " k = 2\n[a \"\"]\n k = 3\n[a.]\n k = 4\n[ \"x\"]\n k = 5\n"},
      {"no value", "[a]\n novalue\n empty =\n empty2 = \"\"\n spaced   \n Key-1 = v\n"},
      {"bom and crlf", "\xEF\xBB\xBF[a]\r\n k = v\r\n k = x y\r \r\n k = q\\\r\n r\r\n"},
      {"empty sections", "[a]\n[b \"c\"]\n[a]\n k = v\n"},
      {"header then key", "[a] b = c\n[d \"e\"] f\n"},
      {"empty file", ""},
      {"no final newline", "[a]\n k = v"},
      // Git ends the key at a NUL in the subsection and splits what is left again.
      {"nul in a subsection",
       "[remote \"origin\0x\"]\n url = a\n fetch = b\n[remote \"b.url\0x\"]\n fetch = f\n"
       "[a \"\0\"]\n k = 1\n[a \"x.y.z\0\"]\n k = 2\n"s},
      {"long runs between special bytes",
       "[Sec.Tion-1 \"a long subsection \\\" name\"]\n LongKeyName-With-Dashes = "
       "plain-run\"quoted ; # run\"tail;comment\n Other = one-run-to-the-end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = sandbox.dir() / "cfg";
    write_file(path, c.text);
    expect_same_values(path);
  }
}

TEST_F(ConfigFile, KeepsWhitespaceInsideValuesVerbatim) {
  // Git since 2.46 keeps a tab or lone CR between words as it is; older versions (like the one
  // these tests may run against) turned each into a space, so this is not compared with git.
  auto got = git::parse_config("[a]\n k = x\t\ty\rz \t\n", "f", git::ConfigScope::Local, false);
  ASSERT_TRUE(got.has_value());
  // The blank after `=` and the trailing blank and tab are dropped, while the two tabs and the
  // lone CR between the words stay as they were.
  EXPECT_EQ(got->at(0).entries.at(0).value, "x\t\ty\rz");
}

// An empty section is absent from git's listing and from `flatten`, so the comparison with git
// cannot notice its loss. This test looks at the sections themselves.
TEST_F(ConfigFile, EmptySectionsAreKept) {
  std::string path = sandbox.dir() / "cfg";
  write_file(path, "[remote \"x\"]\n[core]\n bare\n");
  auto got = ours(path);
  ASSERT_TRUE(got.has_value());
  // Fatal on purpose, as the checks below index into the vector.
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].name, "remote");
  EXPECT_EQ((*got)[0].subsection, "x");
  EXPECT_TRUE((*got)[0].entries.empty());
  EXPECT_EQ((*got)[0].origin.str(), path);
}

TEST_F(ConfigFile, RejectsWhatGitRejects) {
  // The reader's whole message has to occur in git's, and that message names the line. A row such
  // as "bad escape", with its fault after a blank line, therefore tests the line count too.
  const std::vector<FileCase> cases{
      {"key then comment", "[a]\n bare ; comment\n"},
      {"empty header", "[a]\n[]\n"},
      {"open subsection", "[a \"b]\n"},
      {"space before bracket", "[a \"b\" ]\n"},
      {"no quote", "[a b]\n"},
      {"open quote", "[a]\n k = \"open\n k = v\n"},
      {"bad escape", "[a]\n\n k = bad\\q\n"},
      {"partial bom", "\xEF\xBB[a]\n"},
      {"digit first", "[a]\n 1k = v\n"},
      {"header at end", "[a]\n k = v\n[b"},
      {"newline in subsection", "[a \"x\ny\"]\n"},
      {"stray byte", "[a]\n k = v\n =\n"},
      {"bad header char", "[a_b]\n"},
      {"bad escape after runs", "[a]\n LongerName = plain-value-run\n k = run\\q\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = sandbox.dir() / "cfg";
    write_file(path, c.text);
    // Without this wrapper, a fatal failure in the helper would return only from the helper, and
    // the loop would go on to the next row.
    ASSERT_NO_FATAL_FAILURE(expect_refused_alike(path));
  }
}

TEST_F(ConfigFile, FollowsIncludesWhereTheyStand) {
  std::string dir = sandbox.dir().path();
  // The values of `a.k` must come out as 1, 2, 3, 4, 5: `sub/inc` is read at its `path` line, and
  // `inc2` in the middle of `sub/inc`. The key `after` follows the included values though it
  // shares their directive's section. `inc2` is looked up beside `sub/inc`, not beside `main`, and
  // the missing file adds nothing.
  write_file(dir + "/main",
             "[a]\n k = 1\n[include]\n path = sub/inc\n after = yes\n"
             "[a]\n k = 5\n[include]\n path = ~/home-inc\n path = missing\n"
             "[include]\n path = " +
                 dir + "/abs-inc\n");
  write_file(dir + "/sub/inc", "[a]\n k = 2\n[include]\n path = inc2\n[a]\n k = 4\n");
  write_file(dir + "/sub/inc2", "[a]\n k = 3\n");
  write_file(sandbox.home() + "/home-inc", "[h]\n k = home\n");
  write_file(dir + "/abs-inc", "[h]\n k = abs\n");
  expect_same_values(dir + "/main");
  // The included file's sections carry their own origin.
  auto got = ours(dir + "/main");
  ASSERT_TRUE(got.has_value());
  // The listing compared above carries no origins, so values filed under the wrong file would pass
  // it. Finding a section whose origin is the innermost file shows that nested includes keep their
  // own path.
  bool seen = false;
  for (const auto& s : *got)
    if (s.origin == dir + "/sub/inc2") seen = true;
  EXPECT_TRUE(seen);
}

TEST_F(ConfigFile, IncludeCycleIsAnError) {
  std::string dir = sandbox.dir().path();
  write_file(dir + "/a", "[include]\n path = b\n");
  write_file(dir + "/b", "[include]\n path = a\n");
  auto want = git_list(dir + "/a");
  // The two messages differ in wording, down to the first letter, so `expect_refused_alike` does
  // not fit here and each side is checked by itself.
  EXPECT_NE(want.err.find("exceeded maximum include depth"), std::string::npos) << want.err;
  auto got = ours(dir + "/a");
  ASSERT_FALSE(got.has_value());
  // `rfind` with position 0 can match only at the start, so this tests a prefix; the paths that
  // follow in the message are left open.
  EXPECT_EQ(
      got.error().message().str().rfind("Exceeded maximum include depth (10) while including '", 0),
      0u)
      << got.error().message().str();
}

TEST_F(ConfigFile, IncludeWithoutValueIsAnError) {
  // The line of the directive, however far it lies from the lines of the entries before it.
  const std::vector<FileCase> cases{
      {"after a section", "[a]\n k = v\n[include]\n path\n"},
      {"after other entries of its section", "[include]\n a\n b = 1\n" + std::string(300, '\n') +
                                                 "[a]\n k\n[include]\n c\n" +
                                                 std::string(20000, '\n') + "\n path\n"},
      {"after comments and blank lines", "[include] ; c\n x = 1\n\n# c\n path\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = sandbox.dir() / "cfg";
    write_file(path, c.text);
    std::string message;
    ASSERT_NO_FATAL_FAILURE(expect_refused_alike(path, &message));
    // Each text ends right after the faulty `path` line, so its count of line feeds is the number
    // of that line. The second row gives 3 + 300 + 4 + 20000 + 2 = 20309, which needs a line
    // number that survives long gaps between entries.
    int lines = static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n'));
    EXPECT_EQ(message, "bad config line " + std::to_string(lines) + " in file " + path);
  }
}

// Stored, a file takes no more than twice its text, whatever it holds: a configuration of a few
// bytes per section or entry must not cost tens of times its size.
TEST(ConfigStorage, TakesAtMostTwiceTheText) {
  auto repeat = [](std::string_view part, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
      out += part;
    return out;
  };
  const struct {
    std::string name;
    std::string text;
    // How many sections and entries the reader must hand back, so that a store cannot meet the
    // size limit by dropping some.
    size_t sections, entries;
  } cases[] = {
      {"empty sections", repeat("[a]\n", 100000), 100000, 0},
      {"headers without line feeds", repeat("[a]", 100000), 100000, 0},
      {"keys", "[a]\n" + repeat("b=\n", 100000), 1, 100000},
      {"keys of alternating names", "[a]\n" + repeat("b\nc\n", 50000), 1, 100000},
      {"include entries, which keep their lines", "[include]\n" + repeat("b\nc\n", 50000), 1,
       100000},
      {"a subsection with a NUL naming every entry",
       "[a \"x." + std::string(1000, 'n') + std::string(1, '\0') + "\"]\n" + repeat("b\n", 100000),
       1, 100000},
      {"a comment of brackets", "#" + std::string(1000000, '['), 0, 0},
      {"plain values", "[s]\n" + repeat("\tkey = " + std::string(50, 'v') + "\n", 10000), 1, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parses the text from memory, with "f" as the file name. No file is read and no include
    // followed, so the stored size depends on this text alone.
    auto parsed = git::detail::parse_config_lines(c.text, "f", git::ConfigScope::Local, false);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message().str();
    // Counted by walking the stored sections, which also shows that the compact form can be read
    // back from end to end.
    size_t sections = 0, entries = 0;
    for (const auto& s : parsed->sections) {
      ++sections;
      for (const auto& e : s.entries) {
        ++entries;
        EXPECT_FALSE(e.name.empty());
      }
    }
    EXPECT_EQ(sections, c.sections);
    EXPECT_EQ(entries, c.entries);
    // For `[a]` repeated 100000 times, 300000 bytes of text allow 600064 bytes, about six per
    // section. In the row with the NUL, 1000 bytes of the subsection become the name of each of
    // 100000 entries; a copy per entry would take some 100 MB, where the limit is 402084 bytes.
    // The 64 is a fixed allowance on top of the factor.
    EXPECT_LE(parsed->sections.stored_bytes(), 2 * c.text.size() + 64);
  }
}

// The texts a lookup hands out stay valid when the configuration holding them is moved, as a
// repository (and its configuration) is moved from the call that opened it to its caller: even
// a configuration of a few bytes.
TEST(ConfigStorage, ViewsStayValidWhenTheConfigurationMoves) {
  git::ConfigSection s;
  // One-letter texts are the hard case: a std::string commonly keeps so short a text inside the
  // object itself, and a view into it would dangle once the object is moved.
  s.name = "a";
  s.entries.push_back({"k", "v"});
  git::Config config(git::ConfigSections(std::vector<git::ConfigSection>{s}).take());
  // Both views are taken before the move and read after it; taking them from `moved` would prove
  // nothing.
  const auto view = *config.sections().begin();
  const auto entry = *view.entries.begin();
  git::Config moved = std::move(config);
  EXPECT_EQ(view.name, "a");
  EXPECT_EQ(entry.name, "k");
  EXPECT_EQ(entry.value, "v");
  // Compares addresses, not letters: the moved configuration must hold the very same bytes, not an
  // equal copy of them.
  EXPECT_EQ((*moved.sections().begin()).name.data(), view.name.data());
}

// The whole merged configuration of a repository beside `git config --list --show-scope`.
class ConfigMerge : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  // Initialised from `sandbox`, so it has to be declared after it; members are constructed in the
  // order of their declarations.
  std::string repo = sandbox.make_repo("repo");

  // `git` is the Git asked: the system's, or one that reads reftable repositories.
  void expect_same(const std::string& cwd, const std::string& git = "git") {
    support::RunOptions at;
    at.cwd = cwd;
    auto want = support::run({git, "config", "-z", "--list", "--show-scope"}, sandbox.env(), at);
    ASSERT_EQ(want.status, 0) << want.err;
    // Adopted anew on each call, after git has run, so that variables a test has changed in
    // `sandbox.env()` between two calls reach the reader too.
    ScopedEnv env;
    env.adopt_git_env(sandbox.env());
    // The search starts from ".", so this process has to stand in the directory git was run in.
    ScopedCwd in(cwd);
    auto got = git::Repository::discover(".");
    ASSERT_TRUE(got.has_value()) << got.error().render();
    EXPECT_EQ(flatten(got->config().sections(), true), parse_git_list(want.out, true));
    for (const auto& s : got->config().sections()) {
      // A section counts as the repository's own by its scope, not by where its file lies: a file
      // included from the local configuration has local scope and must be marked as well, while
      // system, global and command sections must not be.
      bool own = s.scope == git::ConfigScope::Local || s.scope == git::ConfigScope::Worktree;
      EXPECT_EQ(s.repository_own, own) << s.origin.str();
    }
  }

  err::Error load_error() {
    ScopedEnv env;
    env.adopt_git_env(sandbox.env());
    ScopedCwd in(repo);
    auto got = git::Repository::discover(".");
    EXPECT_FALSE(got.has_value());
    // When discovery succeeds there is no error to read, so an empty one is returned. The callers'
    // comparisons then fail too, next to the failure recorded above.
    return got ? err::Error("") : got.error();
  }
};

TEST_F(ConfigMerge, SourcesInGitsOrder) {
  write_file(sandbox.home() + "/.config/git/config", "[remote \"xdg\"]\n url = x\n");
  write_file(sandbox.home() + "/.gitconfig", "[remote \"home\"]\n url = h\n");
  write_file(sandbox.dir() / "system", "[remote \"sys\"]\n url = s\n");
  sandbox.git(repo, {"config", "remote.origin.url", "o"});
  sandbox.env().set("GIT_CONFIG_SYSTEM", sandbox.dir() / "system");
  // The variable is read as a boolean: "off" leaves the system file in, so merely being set must
  // not drop it. "yes" below takes it out.
  sandbox.env().set("GIT_CONFIG_NOSYSTEM", "off");
  expect_same(repo);
  sandbox.env().set("GIT_CONFIG_NOSYSTEM", "yes");
  expect_same(repo);
  // Replaces both global files, the one under `.config` and `.gitconfig`. The system file stays
  // switched off, so its section must appear just once, now with global scope.
  sandbox.env().set("GIT_CONFIG_GLOBAL", sandbox.dir() / "system");
  expect_same(repo);
  // Without GIT_CONFIG_GLOBAL the usual global files count again, but XDG_CONFIG_HOME now points
  // to a directory that does not exist, so only `.gitconfig` is left of the two.
  sandbox.env().unset("GIT_CONFIG_GLOBAL").set("XDG_CONFIG_HOME", sandbox.dir() / "nothing");
  expect_same(repo);
}

TEST_F(ConfigMerge, EnvironmentOverridesComeLast) {
  // The counted variables come before GIT_CONFIG_PARAMETERS. `Remote.Up.URL` becomes
  // `remote.Up.url`, as only the subsection keeps its case, and `a.dotted.sub.key` has the
  // subsection `dotted.sub`. With key and value in one pair of quotes, the first `=` splits, so
  // `remote.p.url` is `v=w`. `core.Flag` and `'b.c'=` have no value at all, unlike VALUE_1, which
  // is empty. `'it'\''s'` reads as `it's`, and `'!'\!''` as `!!`.
  sandbox.env()
      .set("GIT_CONFIG_COUNT", "2")
      .set("GIT_CONFIG_KEY_0", "Remote.Up.URL")
      .set("GIT_CONFIG_VALUE_0", "u")
      .set("GIT_CONFIG_KEY_1", "a.dotted.sub.key")
      .set("GIT_CONFIG_VALUE_1", "")
      .set("GIT_CONFIG_PARAMETERS",
           "'remote.p.url=v=w' 'core.Flag' 'x.Y.z'='it'\\''s' 'b.c'=  'b.d'='!'\\!''");
  expect_same(repo);
}

// Include directives among the overrides are followed where they stand, as Git follows them:
// plain and conditional, from both variables, with the included files' own includes; a missing
// file is skipped.
TEST_F(ConfigMerge, OverridesFollowIncludes) {
  std::string inc = sandbox.dir() / "inc";
  write_file(inc + "/count", "[seen]\n count = yes\n");
  write_file(inc + "/conditional", "[seen]\n conditional = yes\n");
  write_file(inc + "/parameters", "[seen]\n parameters = yes\n[include]\n path = nested\n");
  write_file(inc + "/nested", "[seen]\n nested = yes\n");
  write_file(inc + "/never", "[seen]\n never = yes\n");
  // A key splits at its first and last dot, so KEY_1 has the subsection `gitdir:` with the
  // repository's path and a slash, and the name `path`. The paths are absolute because an override
  // has no file they could be relative to. KEY_4 and `a.b` check that entries after a directive
  // keep their place.
  sandbox.env()
      .set("GIT_CONFIG_COUNT", "5")
      .set("GIT_CONFIG_KEY_0", "Include.Path")
      .set("GIT_CONFIG_VALUE_0", inc + "/count")
      .set("GIT_CONFIG_KEY_1", "includeIf.gitdir:" + repo + "/.path")
      .set("GIT_CONFIG_VALUE_1", inc + "/conditional")
      .set("GIT_CONFIG_KEY_2", "includeIf.gitdir:other/.path")
      .set("GIT_CONFIG_VALUE_2", inc + "/never")
      .set("GIT_CONFIG_KEY_3", "include.path")
      .set("GIT_CONFIG_VALUE_3", inc + "/missing")
      .set("GIT_CONFIG_KEY_4", "remote.after.url")
      .set("GIT_CONFIG_VALUE_4", "u")
      .set("GIT_CONFIG_PARAMETERS",
           "'include.path'='" + inc + "/parameters' 'include.other'='x' 'a.b'");
  expect_same(repo);
  // Not a vacuous agreement: the directives did include files.
  EXPECT_EQ(sandbox.git(repo, {"config", "--get-regexp", "^seen\\."}),
            "seen.count yes\nseen.conditional yes\nseen.parameters yes\nseen.nested yes\n");
}

// Overrides Git refuses are refused, each with the reason as the one cause.
TEST_F(ConfigMerge, BadOverridesAreErrors) {
  struct Case {
    // Variables set for this row only, on top of the sandbox's environment.
    std::vector<std::pair<std::string, std::string>> env;
    std::string cause;
  };
  const std::string P = "GIT_CONFIG_PARAMETERS";
  const std::string C = "GIT_CONFIG_COUNT";
  // The rows separate faults that lie close together: a key variable that is unset is "missing",
  // while one set to "" is an "empty" key. In the last row the line feed in the key has to appear
  // in the cause as a backslash and an n.
  const std::vector<Case> cases{
      {{{P, "'a.b=c"}}, "Bogus format in GIT_CONFIG_PARAMETERS"},
      {{{P, " 'a.b=c'"}}, "Bogus format in GIT_CONFIG_PARAMETERS"},
      {{{P, "'a.b'x"}}, "Bogus format in GIT_CONFIG_PARAMETERS"},
      {{{P, "'=1'"}}, "Bogus config parameter: =1"},
      {{{P, "'nodot=1'"}}, "Key does not contain a section: nodot"},
      {{{P, "'.a'='1'"}}, "Key does not contain a section: .a"},
      {{{P, "'a.=1'"}}, "Key does not contain variable name: a."},
      {{{P, "'a.1b=1'"}}, "Invalid key: a.1b"},
      {{{P, "'a_b.c'='1'"}}, "Invalid key: a_b.c"},
      {{{P, "'include.path'"}}, "Missing value for 'include.path'"},
      {{{P, "'include.path=relative'"}}, "Relative config includes must come from files"},
      {{{C, "1x"}}, "Bogus count in GIT_CONFIG_COUNT"},
      {{{C, "1"}}, "Missing config key GIT_CONFIG_KEY_0"},
      {{{C, "1"}, {"GIT_CONFIG_KEY_0", "a.b"}}, "Missing config value GIT_CONFIG_VALUE_0"},
      {{{C, "1"}, {"GIT_CONFIG_KEY_0", ""}, {"GIT_CONFIG_VALUE_0", "1"}}, "Empty config key"},
      {{{C, "1"}, {"GIT_CONFIG_KEY_0", "a.x\ny.b"}, {"GIT_CONFIG_VALUE_0", "1"}},
       "Invalid key (newline): a.x\\ny.b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    for (const auto& [k, v] : c.env)
      sandbox.env().set(k, v);
    // Git only has to fail here. Its wording is not compared; the expected cause is spelled out in
    // the row.
    EXPECT_NE(sandbox.try_git(repo, {"config", "--list"}).status, 0);
    err::Error e = load_error();
    EXPECT_EQ(e.message().str(), "Failed to load the git configuration");
    // Comparing the whole vector also checks that there is exactly one cause.
    EXPECT_EQ(e.causes(), std::vector<std::string>{c.cause});
    // A variable left behind would carry this row's fault into the next one, which could then be
    // refused for the wrong reason.
    for (const auto& [k, v] : c.env)
      sandbox.env().unset(k);
  }
}

TEST_F(ConfigMerge, ConditionalIncludes) {
  std::string inc = sandbox.dir() / "inc";
  write_file(inc + "/gitdir", "[seen]\n gitdir = yes\n");
  write_file(inc + "/gitdir-i", "[seen]\n gitdiri = yes\n");
  write_file(inc + "/branch", "[seen]\n branch = yes\n");
  write_file(inc + "/never", "[seen]\n never = yes\n");
  // The rows that lead to `never` must fail: another directory, another branch, the keyword in
  // capitals, and a `hasconfig:` condition Git does not know. A pattern ending in a slash covers
  // what lies below it, and one that starts with a plain name, like `repo/.git`, may match at any
  // depth. Only `gitdir/i:` ignores case, hence its path in capitals.
  write_file(sandbox.home() + "/.gitconfig",
             "[includeIf \"gitdir:" + repo + "/\"]\n path = " + inc +
                 "/gitdir\n"
                 "[includeIf \"gitdir/i:" +
                 sandbox.dir() / "REPO/.GIT" + "\"]\n path = " + inc +
                 "/gitdir-i\n"
                 "[includeIf \"gitdir:repo/.git\"]\n path = " +
                 inc +
                 "/gitdir\n"
                 "[includeIf \"gitdir:other/\"]\n path = " +
                 inc +
                 "/never\n"
                 "[includeIf \"onbranch:ma*\"]\n path = " +
                 inc +
                 "/branch\n"
                 "[includeIf \"onbranch:feature/\"]\n path = " +
                 inc +
                 "/never\n"
                 "[includeIf \"GITDIR:repo/.git\"]\n path = " +
                 inc +
                 "/never\n"
                 "[includeIf \"hasconfig:nothing\"]\n path = " +
                 inc +
                 "/never\n"
                 "[include]\n path = ../top.cfg\n");
  // `./` stands for the including file's directory.
  write_file(sandbox.dir() / "top.cfg",
             "[includeIf \"gitdir:./repo/\"]\n path = inc/gitdir\n"
             "[includeIf \"gitdir:./other/\"]\n path = inc/never\n");
  // Relative to the including file's directory.
  sandbox.git(repo, {"config", "includeIf.gitdir:./.path", inc + "/gitdir"});
  expect_same(repo);
  // Not a vacuous agreement: the conditions did include files.
  EXPECT_EQ(sandbox.git(repo, {"config", "--get-all", "seen.gitdir"}), "yes\nyes\nyes\n");
  // `try_git`, since `git config --get-all` exits with an error status when the key does not
  // exist.
  EXPECT_EQ(sandbox.try_git(repo, {"config", "--get-all", "seen.never"}).out, "");
  EXPECT_EQ(sandbox.git(repo, {"config", "--get-all", "seen.gitdiri"}), "yes\n");
  EXPECT_EQ(sandbox.git(repo, {"config", "--get-all", "seen.branch"}), "yes\n");
  // On `feature/x` the condition `onbranch:ma*` stops matching and `onbranch:feature/` starts to,
  // which pulls in `never`. Detached, there is no branch and neither of them matches.
  sandbox.git(repo, {"checkout", "-q", "-b", "feature/x"});
  expect_same(repo);
  sandbox.git(repo, {"checkout", "-q", "--detach"});
  expect_same(repo);
}

// `onbranch:` asks the reference store for HEAD's branch and follows the whole chain of
// symbolic refs, as Git does: every row sets HEAD up in a fresh repository, and the merged
// configuration (one include per pattern) must be git's. `matched` lists the patterns git is
// expected to match, so that a row cannot agree vacuously.
TEST_F(ConfigMerge, OnBranchFollowsHeadThroughTheRefStore) {
  // The position of a pattern is the number in its key: a match of `feature/x` sets `seen.p2`.
  // `alias` and `l1` name links on the way, never the end of a chain, and `v1` is a tag; no row
  // expects them, so a reader that stops too early or accepts other refs is caught.
  const std::vector<std::string> patterns{"main", "alias", "feature/x", "feature/",
                                          "deep", "gone",  "l1",        "v1"};
  std::string global;
  for (size_t i = 0; i < patterns.size(); ++i) {
    std::string inc = sandbox.dir() / ("inc/" + std::to_string(i));
    write_file(inc, "[seen]\n p" + std::to_string(i) + " = " + patterns[i] + "\n");
    global += "[includeIf \"onbranch:" + patterns[i] + "\"]\n path = " + inc + "\n";
  }
  write_file(sandbox.home() + "/.gitconfig", global);

  // What `git config --get-regexp ^seen\.` lists when `matched` match.
  auto seen = [&](const std::vector<std::string>& matched) {
    // Built in the order of `patterns`, not of `matched`, because git lists the keys in the order
    // of the includes. With nothing matched it is empty, as git's output then is.
    std::string out;
    for (size_t i = 0; i < patterns.size(); ++i)
      if (std::find(matched.begin(), matched.end(), patterns[i]) != matched.end())
        out += "seen.p" + std::to_string(i) + " " + patterns[i] + "\n";
    return out;
  };
  // HEAD -> refs/heads/l1 -> ... -> refs/heads/l<n> -> refs/heads/<end>
  auto chain = [&](const std::string& r, int n, const std::string& end) {
    // The last link gets `end`, the others their successor: for n = 3 and `deep`, l3 points to
    // deep, l2 to l3, l1 to l2 and HEAD to l1. With n = 0 the loop does nothing and HEAD points
    // straight at `end`.
    for (int i = n; i >= 1; --i)
      sandbox.git(r, {"symbolic-ref", "refs/heads/l" + std::to_string(i),
                      i == n ? end : "refs/heads/l" + std::to_string(i + 1)});
    sandbox.git(r, {"symbolic-ref", "HEAD", n > 0 ? "refs/heads/l1" : end});
  };
  struct Row {
    const char* label;
    std::function<void(const std::string&)> setup;
    std::vector<std::string> matched;  // the patterns git is expected to match
  };
  // No row creates the branches `deep` or `gone`: a chain may end at a ref that does not exist,
  // and its name still matches. A ref that exists but cannot be read, as in the damaged row,
  // matches nothing.
  const std::vector<Row> rows{
      {"on main", [](const std::string&) {}, {"main"}},
      {"through one symbolic ref",
       [&](const std::string& r) {
         sandbox.git(r, {"branch", "feature/x"});
         sandbox.git(r, {"symbolic-ref", "refs/heads/alias", "refs/heads/feature/x"});
         sandbox.git(r, {"symbolic-ref", "HEAD", "refs/heads/alias"});
       },
       {"feature/x", "feature/"}},
      {"through a packed branch",
       [&](const std::string& r) {
         sandbox.git(r, {"branch", "feature/x"});
         // Moves the branch into `packed-refs`, so the end of the chain has no file of its own.
         sandbox.git(r, {"pack-refs", "--all"});
         chain(r, 1, "refs/heads/feature/x");
       },
       {"feature/x", "feature/"}},
      {"HEAD and three symbolic refs, as deep as Git follows",
       [&](const std::string& r) { chain(r, 3, "refs/heads/deep"); },
       {"deep"}},
      {"one symbolic ref too many",
       [&](const std::string& r) { chain(r, 4, "refs/heads/deep"); },
       {}},
      {"ending at a branch yet to be born",
       [&](const std::string& r) { chain(r, 1, "refs/heads/gone"); },
       {"gone"}},
      {"ending outside refs/heads",
       [&](const std::string& r) {
         sandbox.git(r, {"tag", "v1"});
         chain(r, 1, "refs/tags/v1");
       },
       {}},
      {"through a target that is no ref name",
       [&](const std::string& r) {
         chain(r, 1, "refs/heads/main");
         // Written by hand over the link that `chain` made, since `..` is not allowed in a ref
         // name.
         write_file(r + "/.git/refs/heads/l1", "ref: refs/heads/bad..name\n");
       },
       {}},
      {"ending at a damaged ref",
       [&](const std::string& r) {
         chain(r, 1, "refs/heads/deep");
         write_file(r + "/.git/refs/heads/deep", "not an id\n");
       },
       {}},
      {"detached",
       [&](const std::string& r) {
         sandbox.git(r, {"checkout", "-q", "--detach"});
       },
       {}},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].label);
    // The part on linked worktrees below reuses repository 0, so the row that stays on `main` has
    // to remain the first.
    std::string r = sandbox.make_repo("onbranch/" + std::to_string(i));
    rows[i].setup(r);
    // Checks git against the row before the reader is checked against git. `try_git` is needed
    // because `--get-regexp` fails when nothing matches.
    EXPECT_EQ(sandbox.try_git(r, {"config", "--get-regexp", "^seen\\."}).out,
              seen(rows[i].matched));
    expect_same(r);
  }

  // A linked worktree has its own HEAD.
  std::string main_repo = sandbox.dir() / "onbranch/0";
  sandbox.git(main_repo, {"worktree", "add", "-q", "-b", "feature/x", sandbox.dir() / "wt"});
  // HEAD belongs to the worktree, but `refs/heads/l1` is shared with the main repository, so
  // following the chain leads from the worktree's Git directory to the common one. The main
  // repository must still be on `main` afterwards.
  sandbox.git(sandbox.dir() / "wt", {"symbolic-ref", "HEAD", "refs/heads/l1"});
  sandbox.git(main_repo, {"symbolic-ref", "refs/heads/l1", "refs/heads/feature/x"});
  EXPECT_EQ(sandbox.git(sandbox.dir() / "wt", {"config", "--get-regexp", "^seen\\."}),
            seen({"feature/x", "feature/"}));
  expect_same(sandbox.dir() / "wt");
  expect_same(main_repo);

  // In a SHA-256 repository the reader cannot read the ids, but the chain is the same.
  std::string sha256 = sandbox.dir() / "onbranch/sha256";
  std::filesystem::create_directories(sha256);
  sandbox.git(sha256, {"init", "-q", "-b", "main", "--object-format=sha256"});
  sandbox.git(sha256, {"commit", "-q", "--allow-empty", "-m", "first"});
  sandbox.git(sha256, {"branch", "feature/x"});
  chain(sha256, 1, "refs/heads/feature/x");
  EXPECT_EQ(sandbox.git(sha256, {"config", "--get-regexp", "^seen\\."}),
            seen({"feature/x", "feature/"}));
  expect_same(sha256);

  // In a reftable repository the HEAD file is a stub; HEAD lives in the tables.
  const std::string reftable_git = support::reftable_git();
  // Everything from here on needs a Git that reads reftables, and the test ends early without one.
  // Checks that can do without it belong above this line.
  if (reftable_git.empty()) {
    std::cout << "[ NOTE     ] QUARVEL_REFTABLE_GIT is not set: no reftable repository asked\n";
    return;
  }
  std::string rt = sandbox.dir() / "onbranch/reftable";
  std::filesystem::create_directories(rt);
  support::RunOptions at;
  at.cwd = rt;
  // Runs that particular Git instead of the one behind `sandbox.git`, always in the reftable
  // repository.
  auto g = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{reftable_git};
    argv.insert(argv.end(), args.begin(), args.end());
    auto res = support::run(argv, sandbox.env(), at);
    EXPECT_EQ(res.status, 0) << res.err;
    return res.out;
  };
  g({"init", "-q", "--ref-format=reftable", "-b", "main", "."});
  g({"commit", "-q", "--allow-empty", "-m", "first"});
  // Makes sure the setup tests what it should: the file names `.invalid`, so a reader that trusted
  // it would miss `main`.
  ASSERT_EQ(support::read_file(rt + "/.git/HEAD"), "ref: refs/heads/.invalid\n");
  EXPECT_EQ(g({"config", "--get-regexp", "^seen\\."}), seen({"main"}));
  expect_same(rt, reftable_git);
  g({"branch", "feature/x"});
  g({"symbolic-ref", "refs/heads/alias", "refs/heads/feature/x"});
  g({"symbolic-ref", "HEAD", "refs/heads/alias"});
  EXPECT_EQ(g({"config", "--get-regexp", "^seen\\."}), seen({"feature/x", "feature/"}));
  expect_same(rt, reftable_git);
}

TEST_F(ConfigMerge, WorktreeConfiguration) {
  // Must come first: without this extension `--worktree` writes to the shared `config`, and no
  // separate worktree file would be tested.
  sandbox.git(repo, {"config", "extensions.worktreeConfig", "true"});
  sandbox.git(repo, {"config", "--worktree", "remote.wt.url", "main-wt"});
  sandbox.git(repo, {"worktree", "add", "-q", "-b", "side", sandbox.dir() / "wt"});
  sandbox.git(sandbox.dir() / "wt", {"config", "--worktree", "remote.linked.url", "l"});
  expect_same(repo);
  expect_same(sandbox.dir() / "wt");
  // The worktree files stay on disk, but with the extension off neither side may read them, in the
  // main repository or in the linked worktree.
  sandbox.git(repo, {"config", "extensions.worktreeConfig", "false"});
  expect_same(repo);
  expect_same(sandbox.dir() / "wt");
}

}  // namespace
