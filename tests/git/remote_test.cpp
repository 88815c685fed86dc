/*
 * Checks refspec parsing and the loading of remotes, partly against fixed expectations and partly
 * against the git program run in a sandbox. The refspec table is fed both to parse_refspec and,
 * through a rewritten configuration file, to git, and the two verdicts must agree with the table.
 * Remotes are loaded from sections built in memory by section() and config_of(), which pin down
 * messages, key handling, filtering and URL rewriting. For insteadOf the expected URL comes from
 * git itself, and it is compared with load_remote on git's own configuration listing and with a
 * repository opened from disk.
 */
#include "git/remote.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "git/config/config_store.hpp"
#include "git/refspec.hpp"
#include "git/repository.hpp"
#include "support.hpp"

namespace {

using git::ConfigScope;
using git::ConfigSection;
using git::RefspecKind;

// ---- refspecs ---------------------------------------------------------------------------------

struct RefspecCase {
  std::string text;
  RefspecKind kind;
  // The verdict expected from both parse_refspec and git.
  bool valid;
};

const RefspecCase REFSPEC_CASES[] = {
    {"+refs/heads/*:refs/remotes/origin/*", RefspecKind::Fetch, true},
    {"refs/heads/main:refs/remotes/origin/main", RefspecKind::Fetch, true},
    {"main", RefspecKind::Fetch, true},
    {"HEAD", RefspecKind::Fetch, true},
    {"@", RefspecKind::Fetch, true},
    {"", RefspecKind::Fetch, true},
    {":", RefspecKind::Fetch, true},
    {"main:", RefspecKind::Fetch, true},
    {":refs/x", RefspecKind::Fetch, true},
    {"0123456789abcdef0123456789ABCDEF01234567:refs/x", RefspecKind::Fetch, true},
    {"refs/heads/*/x:refs/r/*/x", RefspecKind::Fetch, true},
    {"refs/heads/a*:refs/r/b*", RefspecKind::Fetch, true},
    {"^refs/heads/tmp/*", RefspecKind::Fetch, true},
    {"^refs/heads/main", RefspecKind::Fetch, true},
    {"refs/h\xc3\xa9/x", RefspecKind::Fetch, true},
    {"refs/heads/*", RefspecKind::Fetch, false},  // a fetch glob needs a destination
    {"refs/heads/*:refs/x", RefspecKind::Fetch, false},
    {"refs/heads/x:refs/r/*", RefspecKind::Fetch, false},
    {"refs/*/*:refs/r/*/*", RefspecKind::Fetch, false},
    {"^refs/heads/a:refs/b", RefspecKind::Fetch, false},
    {"^", RefspecKind::Fetch, false},
    {"^0123456789abcdef0123456789abcdef01234567", RefspecKind::Fetch, false},
    {"a..b", RefspecKind::Fetch, false},
    {"main~1", RefspecKind::Fetch, false},
    {"refs/heads/a b", RefspecKind::Fetch, false},
    {"refs/heads/a\tb", RefspecKind::Fetch, false},
    {"refs/heads/a^b", RefspecKind::Fetch, false},
    {"refs/heads/a?", RefspecKind::Fetch, false},
    {"refs/heads/[a]", RefspecKind::Fetch, false},
    {"refs/heads/a\\b", RefspecKind::Fetch, false},
    {"refs/heads/a@{1}", RefspecKind::Fetch, false},
    {"refs/heads/a@b", RefspecKind::Fetch, true},
    {"refs/heads/.hidden", RefspecKind::Fetch, false},
    {"refs/heads/x.lock", RefspecKind::Fetch, false},
    {"refs/heads/x.", RefspecKind::Fetch, false},
    {"refs//heads", RefspecKind::Fetch, false},
    {"/refs/heads", RefspecKind::Fetch, false},
    {"refs/heads/", RefspecKind::Fetch, false},
    {"refs/heads/a:refs/r/a~", RefspecKind::Fetch, false},
    {"+", RefspecKind::Fetch, true},
    {"refs/a:b:c", RefspecKind::Fetch, false},
    {":", RefspecKind::Push, true},
    {"+:", RefspecKind::Push, true},
    {"main", RefspecKind::Push, true},
    {"refs/heads/main:refs/heads/main", RefspecKind::Push, true},
    {"HEAD~1:refs/heads/x", RefspecKind::Push, true},  // any revision before a destination
    {"main~1", RefspecKind::Push, false},
    {":refs/heads/gone", RefspecKind::Push, true},
    {"main:", RefspecKind::Push, false},
    {"refs/heads/*:refs/heads/*", RefspecKind::Push, true},
    {"refs/heads/*", RefspecKind::Push, true},
    {"refs/heads/*:refs/x", RefspecKind::Push, false},
    {"refs/heads/x:refs/a..b", RefspecKind::Push, false},
    {"^refs/heads/x", RefspecKind::Push, true},
    {"", RefspecKind::Push, false},
};

/// The value written in double quotes for a configuration file.
std::string config_quoted(const std::string& value) {
  // Quoting keeps spaces at the ends of a value and stops '#' or ';' from starting a comment.
  // Quotes and backslashes need a backslash in front, so the text a\b is written as "a\\b", and an
  // empty value becomes a pair of quotes rather than nothing.
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

TEST(Refspec, AcceptsAndRejectsAsGitDoes) {
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("r", false);
  // The configuration as first created. Each case writes the file anew from this base plus one
  // remote, so a bad refspec from an earlier case cannot make git fail in a later one.
  std::string base = support::read_file(repo + "/.git/config");
  for (const auto& c : REFSPEC_CASES) {
    const char* key = c.kind == RefspecKind::Fetch ? "fetch" : "push";
    SCOPED_TRACE(std::string(key) + " " + c.text);
    auto refspec = git::parse_refspec(c.text, c.kind);
    // When the verdict is wrong because the parser refused the text, its error message is added to
    // the test output.
    EXPECT_EQ(refspec.has_value(), c.valid) << (refspec ? "" : refspec.error().message().str());
    // The url line gives git something to resolve, so that the refspec alone decides between
    // success and failure.
    support::write_file(repo + "/.git/config", base + "[remote \"x\"]\n\turl = u\n\t" + key +
                                                   " = " + config_quoted(c.text) + "\n");
    // With --get-url git only prints the remote's URL and contacts nobody, but it still has to
    // read the remote's configuration, refspecs included. An invalid refspec therefore shows up as
    // a non-zero exit status.
    auto r = sandbox.try_git(repo, {"ls-remote", "--get-url", "x"});
    EXPECT_EQ(r.status == 0, c.valid) << "git: " << r.err;
  }
}

TEST(Refspec, RecordsItsParts) {
  // The leading '+' ends up in force and is not part of src.
  auto refspec = git::parse_refspec("+refs/heads/*:refs/remotes/o/*", RefspecKind::Fetch);
  ASSERT_TRUE(refspec.has_value());
  EXPECT_TRUE(refspec->force);
  EXPECT_TRUE(refspec->pattern);
  EXPECT_EQ(refspec->src, "refs/heads/*");
  EXPECT_EQ(refspec->dst, "refs/remotes/o/*");
  EXPECT_EQ(git::parse_refspec("@", RefspecKind::Fetch)->src, "HEAD");
  // A missing destination is kept apart from an empty one: dst holds no value here.
  EXPECT_FALSE(git::parse_refspec("main", RefspecKind::Fetch)->dst.has_value());
  EXPECT_TRUE(git::parse_refspec("^refs/x", RefspecKind::Fetch)->negative);
  EXPECT_TRUE(git::parse_refspec(":", RefspecKind::Push)->matching);
  // Forty hexadecimal digits are the length of a full SHA-1 id, so the source counts as an object
  // id and not as a ref name.
  EXPECT_TRUE(git::parse_refspec(std::string(40, 'a'), RefspecKind::Fetch)->exact_id);
}

// ---- loading a remote from hand-built configuration --------------------------------------------

ConfigSection section(std::string name, std::optional<std::string> sub,
                      std::vector<std::pair<std::string, std::optional<std::string>>> entries,
                      bool repository_own = true) {
  ConfigSection s;
  s.name = std::move(name);
  s.subsection = std::move(sub);
  s.origin = "test";
  // One flag sets both scope and ownership, so a section made here is either local and owned by
  // the repository, or global and not owned.
  s.scope = repository_own ? ConfigScope::Local : ConfigScope::Global;
  s.repository_own = repository_own;
  // An entry whose value is nullopt stands for a key written without '=', which differs from a key
  // with an empty value. The tests use both, and they lead to different results.
  for (auto& [k, v] : entries)
    s.entries.push_back({k, v});
  return s;
}

// Sections are given in the order in which they would be read. Tests on clearing and on the first
// of several values depend on that order.
git::Config config_of(std::vector<ConfigSection> sections) {
  return git::Config(git::ConfigSections(sections).take());
}

// The remote called `name` is loaded from `sections` and must fail. The message is compared as a
// whole, and a non-empty cause must be the only one reported.
struct LoadFailure {
  std::string label;
  std::vector<ConfigSection> sections;
  std::string name;
  std::string message;
  std::string cause;  // empty: no cause
};

TEST(LoadRemote, FailsWithExactMessages) {
  // Messages are matched to the byte, including their uneven quote marks, so they must not be
  // tidied here alone. In the escaped name, the quote, backslash, newline, control byte and the
  // stray byte ff are escaped, while the valid UTF-8 sequence c3 a9 passes through. A remote with
  // only a mirror key counts as absent, whereas one with only a fetch key exists but lacks a URL.
  const LoadFailure cases[] = {
      {"absent",
       {section("remote", "other", {{"url", "u"}})},
       "origin",
       "The remote named \"origin\" did not exist",
       ""},
      {"name escaped",
       {},
       "a\"b\\c\nd\x01\xff\xc3\xa9",
       "The remote named \"a\\\"b\\\\c\\nd\\u{1}\\xFF\xc3\xa9\" did not exist",
       ""},
      {"name byte-exact",
       {section("remote", "Origin", {{"url", "u"}})},
       "origin",
       "The remote named \"origin\" did not exist",
       ""},
      {"section without keys",
       {section("remote", "origin", {{"mirror", "true"}})},
       "origin",
       "The remote named \"origin\" did not exist",
       ""},
      {"fetch only",
       {section("remote", "origin", {{"fetch", "+refs/heads/*:refs/r/*"}})},
       "origin",
       "Neither 'url` nor 'pushUrl' fields were set in the remote's configuration.",
       ""},
      {"url cleared",
       {section("remote", "origin", {{"url", "u"}, {"url", ""}})},
       "origin",
       "Neither 'url` nor 'pushUrl' fields were set in the remote's configuration.",
       ""},
      {"bad url",
       {section("remote", "origin", {{"url", "ssh://h"}})},
       "origin",
       "The fetch url under `remote.origin` was invalid",
       "URL has no path"},
      {"url without value",
       {section("remote", "origin", {{"url", std::nullopt}})},
       "origin",
       "The fetch url under `remote.origin` was invalid",
       "Missing value"},
      {"bad push url",
       {section("remote", "o", {{"url", "u"}, {"pushurl", "https://"}})},
       "o",
       "The push url under `remote.o` was invalid",
       "URL has no host"},
      {"bad fetch refspec",
       {section("remote", "o", {{"url", "u"}, {"fetch", "a..b"}})},
       "o",
       "fetch ref-spec under `remote.o` was invalid",
       "Invalid source ref name in refspec"},
      {"bad push refspec",
       {section("remote", "o", {{"url", "u"}, {"push", "main:"}})},
       "o",
       "push ref-spec under `remote.o` was invalid",
       "A push refspec cannot have an empty destination"},
      {"bad rewrite",
       {section("url", "https://", {{"insteadof", "gh:"}}),
        section("remote", "o", {{"url", "gh:"}})},
       "o",
       "The rewritten fetch url \"https://\" failed to parse",
       "URL has no host"},
      {"bad push rewrite",
       {section("url", "ssh://h", {{"pushinsteadof", "p:"}}),
        section("remote", "o", {{"pushurl", "p:"}})},
       "o",
       "The rewritten push url \"ssh://h\" failed to parse",
       "URL has no path"},
      // both URLs and the refspecs are parsed before any rewriting
      {"bad push url before a bad rewrite",
       {section("url", "https://", {{"insteadof", "gh:"}}),
        section("remote", "o", {{"url", "gh:"}, {"pushurl", "https://"}})},
       "o",
       "The push url under `remote.o` was invalid",
       "URL has no host"},
      {"bad refspec before a bad rewrite",
       {section("url", "https://", {{"insteadof", "gh:"}}),
        section("remote", "o", {{"url", "gh:"}, {"fetch", "a..b"}})},
       "o",
       "fetch ref-spec under `remote.o` was invalid",
       "Invalid source ref name in refspec"},
      {"tagOpt",
       {section("remote", "o", {{"url", "u"}, {"tagopt", "--all"}})},
       "o",
       "The value for 'remote.<name>.tagOpt` is invalid and must either be '--tags' or "
       "'--no-tags'",
       ""},
      {"tagOpt without value",
       {section("remote", "o", {{"url", "u"}, {"tagopt", std::nullopt}})},
       "o",
       "The value for 'remote.<name>.tagOpt` is invalid and must either be '--tags' or "
       "'--no-tags'",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The empty last argument means no filter, so all the sections are considered.
    auto remote = git::load_remote(config_of(c.sections), c.name, {});
    // The lines below read the error, so a remote that loads after all ends the whole test here,
    // and the remaining cases are not run.
    ASSERT_FALSE(remote.has_value());
    EXPECT_EQ(remote.error().message().str(), c.message);
    if (c.cause.empty())
      EXPECT_TRUE(remote.error().causes().empty());
    else
      EXPECT_EQ(remote.error().causes(), std::vector<std::string>{c.cause});
  }
}

TEST(LoadRemote, ReadsEveryKey) {
  // The keys are spread over two sections of the same name, which have to be merged into one
  // remote.
  auto config = config_of({
      section(
          "remote", "origin",
          {{"url", "git@github.com:o/r.git"}, {"fetch", "+refs/heads/*:refs/remotes/origin/*"}}),
      section("remote", "origin",
              {{"pushurl", "ssh://h/p"}, {"push", "main"}, {"tagopt", "--no-tags"}}),
  });
  auto remote = git::load_remote(config, "origin", {});
  ASSERT_TRUE(remote.has_value()) << remote.error().message().str();
  EXPECT_EQ(remote->name, "origin");
  EXPECT_EQ(remote->url_text, "git@github.com:o/r.git");
  ASSERT_TRUE(remote->url.has_value());
  // The URL has no scheme; the host is taken from between '@' and ':'.
  EXPECT_EQ(remote->url->host, "github.com");
  EXPECT_EQ(remote->push_url->path, "/p");
  // No rewrite rule is configured, and that is reported as no value, not as a copy of the original
  // URL.
  EXPECT_FALSE(remote->rewritten_url_text.has_value());
  // The size is asserted first because the next line indexes the list.
  ASSERT_EQ(remote->fetch.size(), 1u);
  EXPECT_EQ(remote->fetch[0].dst, "refs/remotes/origin/*");
  ASSERT_EQ(remote->push.size(), 1u);
  EXPECT_EQ(remote->tag_option, git::TagOption::None);
}

// An empty value drops the values before it (newer Git; older versions keep the first value).
TEST(LoadRemote, EmptyUrlValueClearsTheOnesBefore) {
  // The global section is read first and sets a. The empty local value drops it, leaving b and c,
  // of which the first is used. For pushurl nothing follows the empty value, so no push URL
  // remains.
  auto config = config_of({
      section("remote", "o", {{"url", "https://h/a"}, {"pushurl", "https://h/p"}}, false),
      section("remote", "o", {{"url", ""}, {"url", "https://h/b"}, {"url", "https://h/c"}}),
      section("remote", "o", {{"pushurl", ""}}),
  });
  auto remote = git::load_remote(config, "o", {});
  ASSERT_TRUE(remote.has_value());
  EXPECT_EQ(remote->url_text, "https://h/b");
  EXPECT_FALSE(remote->push_url.has_value());
}

TEST(LoadRemote, OnlyFilteredSectionsCount) {
  auto config = config_of({
      section("remote", "origin", {{"url", "https://example.com/local"}}, true),
      section("url", "https://github.com/", {{"insteadof", "https://example.com/"}}, true),
      section("remote", "global", {{"url", "https://example.com/global"}}, false),
  });
  // Returning true keeps a section. This filter drops what belongs to the repository itself: the
  // remote "origin" and the insteadOf rule.
  auto not_own = [](const git::ConfigSectionView& s) { return !s.repository_own; };
  auto hidden = git::load_remote(config, "origin", not_own);
  ASSERT_FALSE(hidden.has_value());
  EXPECT_EQ(hidden.error().message().str(), "The remote named \"origin\" did not exist");
  auto global = git::load_remote(config, "global", not_own);
  ASSERT_TRUE(global.has_value());
  EXPECT_EQ(global->url->host, "example.com");  // the rewrite rule was not seen
  auto all = git::load_remote(config, "global", {});
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->url->host, "github.com");
  EXPECT_EQ(all->rewritten_url_text, "https://github.com/global");
}

TEST(LoadRemote, PushInsteadOfRewritesOnlyThePushUrl) {
  auto config = config_of({
      section("url", "ssh://push.example/", {{"pushinsteadof", "https://h/"}}),
      section("url", "https://fetch.example/", {{"insteadof", "https://h/f"}}),
      section("remote", "o", {{"url", "https://h/x"}, {"pushurl", "https://h/y"}}),
  });
  auto remote = git::load_remote(config, "o", {});
  ASSERT_TRUE(remote.has_value());
  EXPECT_EQ(remote->url->host, "h");
  EXPECT_EQ(remote->push_url->host, "push.example");
  EXPECT_EQ(remote->rewritten_push_url_text, "ssh://push.example/y");
}

// ---- insteadOf against git ---------------------------------------------------------------------

/// The configuration as git itself lists it, one section per entry, with scope and trust origin.
git::Config config_seen_by_git(support::GitSandbox& sandbox, const std::string& repo) {
  // With -z each entry is the scope, a NUL, the key, a newline, the value and a NUL. Git prints
  // section and key names in lower case, so insteadOf arrives as insteadof, the spelling used in
  // the sections built by hand.
  std::string out = sandbox.git(repo, {"config", "--list", "-z", "--show-scope"});
  std::vector<ConfigSection> sections;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t scope_end = out.find('\0', pos);
    std::string scope = out.substr(pos, scope_end - pos);
    size_t end = out.find('\0', scope_end + 1);
    std::string item = out.substr(scope_end + 1, end - scope_end - 1);
    // The last entry also ends with a NUL, so pos then equals out.size() and the loop stops.
    pos = end + 1;
    // Only the first newline separates key and value; later ones belong to the value. Without any
    // newline the key had no value, and it stays nullopt.
    size_t nl = item.find('\n');
    std::string key = item.substr(0, nl);
    std::optional<std::string> value;
    if (nl != std::string::npos) value = item.substr(nl + 1);
    size_t first = key.find('.'), last = key.rfind('.');
    std::optional<std::string> sub;
    if (first != last) sub = key.substr(first + 1, last - first - 1);
    // Entries from any other scope, such as global or system, are passed on as not owned by the
    // repository.
    bool own = scope == "local" || scope == "worktree";
    sections.push_back(section(key.substr(0, first), sub, {{key.substr(last + 1), value}}, own));
  }
  return git::Config(git::ConfigSections(sections).take());
}

struct RewriteCase {
  std::string label;
  std::vector<std::vector<std::string>> global;  // `git config --global --add` arguments
  // The same key and value pairs, added to the repository's own configuration after the global
  // ones.
  std::vector<std::vector<std::string>> local;
};

TEST(LoadRemote, InsteadOfAgreesWithGit) {
  const RewriteCase cases[] = {
      {"longest prefix wins",
       {{"url.https://a.example/.insteadOf", "https://h"},
        {"url.https://b.example/.insteadOf", "https://h/own"}},
       {}},
      {"first among equals, bases in order of first appearance",
       {{"url.https://a.example/.insteadOf", "x"}},
       {{"url.https://b.example/.insteadOf", "https://h/"},
        {"url.https://a.example/.insteadOf", "https://h/"}}},
      {"first among equals in one base",
       {{"url.https://a.example/.insteadOf", "https://h/"},
        {"url.https://a.example/.insteadOf", "https://h/"}},
       {}},
      {"several bases, several values",
       {{"url.git@github.com:.insteadOf", "gh:"},
        {"url.git@github.com:.insteadOf", "https://h/owner"},
        {"url.https://c.example/.insteadOf", "https://h/o"}},
       {}},
      {"case-sensitive prefix", {{"url.https://a.example/.insteadOf", "HTTPS://h"}}, {}},
      {"empty prefix matches everything", {{"url.https://e.example/.insteadOf", ""}}, {}},
      {"pushInsteadOf leaves fetch alone",
       {{"url.https://p.example/.pushInsteadOf", "https://h"}},
       {}},
      {"no rule applies", {{"url.https://a.example/.insteadOf", "https://h/owner/repo/"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case gets its own sandbox, because rules added with --global would otherwise still
    // apply in the next one.
    support::GitSandbox sandbox;
    std::string repo = sandbox.make_repo("r", false);
    sandbox.git(repo, {"config", "remote.origin.url", "https://h/owner/repo"});
    // With two URLs git prints the first, so the loaded remote must choose the first as well.
    sandbox.git(repo, {"config", "--add", "remote.origin.url", "https://h/other"});
    for (const auto& args : c.global)
      sandbox.git(repo, {"config", "--global", "--add", args[0], args[1]});
    for (const auto& args : c.local)
      sandbox.git(repo, {"config", "--add", args[0], args[1]});
    // Asked only after all the rules are in place; chomp removes the line end so that the bare URL
    // can be compared.
    std::string expected = support::chomp(sandbox.git(repo, {"ls-remote", "--get-url", "origin"}));
    auto remote = git::load_remote(config_seen_by_git(sandbox, repo), "origin", {});
    ASSERT_TRUE(remote.has_value()) << remote.error().message().str();
    // Where no rule matched there is no rewritten text, and git prints the URL as configured. The
    // fallback is evaluated in either case, so url_text must be set.
    EXPECT_EQ(remote->rewritten_url_text.value_or(*remote->url_text), expected);
    // The same through the repository's own configuration loading.
    support::ScopedEnv env;
    // Discovery runs inside the test process and not as a git command, so it needs the sandbox's
    // environment to find the same global rules. This has to happen before discover is called.
    env.adopt_git_env(sandbox.env());
    auto opened = git::Repository::discover(repo);
    ASSERT_TRUE(opened.has_value()) << opened.error().message().str();
    auto loaded = opened->remote("origin");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message().str();
    EXPECT_EQ(loaded->rewritten_url_text.value_or(*loaded->url_text), expected);
  }
}

}  // namespace
