// The GitHub Enterprise hosts of `quarvel.host`: which values are host names, which sources
// are read (against `git config --show-scope` as the oracle), and what an empty, missing or bad
// value does.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "git/config.hpp"
#include "git/config/config_parse.hpp"
#include "git/repository.hpp"
#include "lib_cli/src/lib/hosts.hpp"
#include "support.hpp"
#include "text/ascii.hpp"

namespace {

struct NameCase {
  std::string value;
  std::optional<std::string> host;
};

TEST(HostName, PlainHostNamesOnlyInLowerCase) {
  const std::string longest = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                              std::string(63, 'c') + "." + std::string(61, 'd');
  ASSERT_EQ(longest.size(), 253u);
  const NameCase cases[] = {
      {"github.example.com", "github.example.com"},
      {"GitHub.Example.COM", "github.example.com"},
      {"octocorp.ghe.com", "octocorp.ghe.com"},
      {"ghe", "ghe"},
      {"10.0.0.7", "10.0.0.7"},
      {"git-hub_1.example", "git-hub_1.example"},
      {longest, longest},
      {longest + "e", std::nullopt},
      // a scheme, user, port or path
      {"https://github.example.com", std::nullopt},
      {"git@github.example.com", std::nullopt},
      {"github.example.com:8443", std::nullopt},
      {"github.example.com/", std::nullopt},
      {"github.example.com/org", std::nullopt},
      // no pattern, no empty label, no blank or other character outside a host name
      {"*.ghe.com", std::nullopt},
      {"github.example.com.", std::nullopt},
      {".example.com", std::nullopt},
      {"github..example.com", std::nullopt},
      {"-github.example.com", std::nullopt},
      {"github.-example.com", std::nullopt},
      {" github.example.com", std::nullopt},
      {"github example.com", std::nullopt},
      {"github.example.com\n", std::nullopt},
      {"[::1]", std::nullopt},
      {"g\xc3\xaf"
       "thub.example",
       std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(lib_cli::host_name(c.value), c.host);
  }
}

/// Sections of one configuration text, as the loader keeps them for a file of `scope`.
std::vector<git::ConfigSection> sections(std::string_view text, std::string_view origin,
                                         git::ConfigScope scope) {
  bool own = scope == git::ConfigScope::Local || scope == git::ConfigScope::Worktree;
  auto parsed = git::parse_config(text, origin, scope, own);
  EXPECT_TRUE(parsed) << parsed.error().message().str();
  return parsed ? std::move(*parsed) : std::vector<git::ConfigSection>{};
}

struct Source {
  std::string text;
  std::string origin;
  git::ConfigScope scope;
};

struct ValueCase {
  std::string label;
  std::vector<Source> sources;  // in merge order
  std::vector<std::string> hosts;
  std::vector<std::string> warnings;
};

TEST(ConfiguredHosts, EmptyMissingAndBadValues) {
  using enum git::ConfigScope;
  const ValueCase cases[] = {
      {"several values in order",
       {{"[quarvel]\n host = B.example\n host = a.example\n", "/g", Global}},
       {"b.example", "a.example"},
       {}},
      {"an empty value forgets the values before it",
       {{"[quarvel]\n host = a.example\n host =\n host = b.example\n", "/g", Global}},
       {"b.example"},
       {}},
      {"an empty override forgets the files' values",
       {{"[quarvel]\n host = a.example\n", "/g", Global},
        {"[quarvel]\n host = \"\"\n", "command line", Environment}},
       {},
       {}},
      {"a key without a value",
       {{"[quarvel]\n host\n host = a.example\n", "/home/u/.gitconfig", Global}},
       {"a.example"},
       {"ignoring quarvel.host without a value in /home/u/.gitconfig"}},
      {"a value with a scheme, and one with a terminal escape",
       {{"[quarvel]\n host = https://a.example\n", "/etc/gitconfig", System},
        {"[quarvel]\n host = \"a\\tb\x1b[2J\"\n", "command line", Environment}},
       {},
       {"ignoring quarvel.host \"https://a.example\" in /etc/gitconfig: not a host name (give "
        "the name alone, without scheme, user, port or path)",
        "ignoring quarvel.host \"a\\tb\\u{1b}[2J\" in command line: not a host name (give the "
        "name alone, without scheme, user, port or path)"}},
      {"a value with characters that show nothing",
       {{"[quarvel]\n host = \"ghe.example\U000E0002\ufe0f\u3164\"\n", "/g", Global}},
       {},
       {"ignoring quarvel.host \"ghe.example\\u{e0002}\\u{fe0f}\\u{3164}\" in /g: not a host "
        "name (give the name alone, without scheme, user, port or path)"}},
      {"the repository's own files are not read, not even for a warning",
       {{"[quarvel]\n host = a.example\n host = https://x\n", ".git/config", Local},
        {"[quarvel]\n host = b.example\n", ".git/config.worktree", Worktree}},
       {},
       {}},
      {"another section or key",
       {{"[quarvel \"x\"]\n host = a.example\n[quarvel]\n hosts = b.example\n", "/g", Global},
        {"[Quarvel]\n HOST = c.example\n", "/g", Global}},
       {"c.example"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<git::ConfigSection> all;
    for (const auto& s : c.sources)
      for (auto& section : sections(s.text, s.origin, s.scope))
        all.push_back(std::move(section));
    auto configured = lib_cli::configured_hosts(git::Config(git::ConfigSections(all).take()));
    EXPECT_EQ(configured.hosts, c.hosts);
    std::vector<std::string> warnings;
    for (const auto& warning : configured.warnings)
      warnings.push_back(warning.str());
    EXPECT_EQ(warnings, c.warnings);
  }
}

// The two halves of the filter, each alone: a file of the user's scopes that is the
// repository's own (one the repository's config reaches, say) is not read, and neither is a
// file of the repository's scopes that is not its own. Only a file outside the repository on
// both counts is read.
TEST(ConfiguredHosts, ScopeAndOwnershipEachKeepAValueOut) {
  using enum git::ConfigScope;
  struct Case {
    git::ConfigScope scope;
    bool repository_own;
    bool read;
  };
  const Case cases[] = {
      {System, false, true},   {Global, false, true},    {Environment, false, true},
      {System, true, false},   {Global, true, false},    {Environment, true, false},
      {Local, false, false},   {Worktree, false, false}, {Local, true, false},
      {Worktree, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "scope " << static_cast<int>(c.scope) << ", own " << c.repository_own);
    auto parsed = git::parse_config("[quarvel]\n host = a.example\n host = https://x\n", "/f",
                                    c.scope, c.repository_own);
    ASSERT_TRUE(parsed) << parsed.error().message().str();
    auto configured = lib_cli::configured_hosts(git::Config(git::ConfigSections(*parsed).take()));
    EXPECT_EQ(configured.hosts,
              c.read ? std::vector<std::string>{"a.example"} : std::vector<std::string>{});
    EXPECT_EQ(configured.warnings.size(), c.read ? 1u : 0u);
  }
}

// Every source Git reads, the repository's own among them, holds a value; the hosts read are
// exactly the values `git config --show-scope` places in the system, global and command-line
// scopes, in Git's order: includes and conditional includes of the user's files count, the
// repository's config, its worktree config and what they include do not.
TEST(ConfiguredHosts, ReadsWhatGitShowsOutsideTheRepositoryScopes) {
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("r", false);
  std::string dir = sandbox.dir().path();
  support::write_file(dir + "/system", "[quarvel]\n\thost = System.example\n");
  support::write_file(sandbox.home() + "/.gitconfig",
                      "[quarvel]\n\thost = global.example\n[include]\n\tpath = " + dir +
                          "/included\n[includeIf \"gitdir:" + repo + "/\"]\n\tpath = " + dir +
                          "/conditional\n");
  support::write_file(dir + "/included", "[quarvel]\n\thost = included.example\n");
  support::write_file(dir + "/conditional", "[quarvel]\n\thost = conditional.example\n");
  support::write_file(dir + "/local-included", "[quarvel]\n\thost = local-included.example\n");
  sandbox.git(repo, {"config", "quarvel.host", "local.example"});
  sandbox.git(repo, {"config", "include.path", dir + "/local-included"});
  sandbox.git(repo, {"config", "extensions.worktreeConfig", "true"});
  sandbox.git(repo, {"config", "--worktree", "quarvel.host", "worktree.example"});
  sandbox.env()
      .unset("GIT_CONFIG_NOSYSTEM")
      .set("GIT_CONFIG_SYSTEM", dir + "/system")
      .set("GIT_CONFIG_COUNT", "1")
      .set("GIT_CONFIG_KEY_0", "quarvel.host")
      .set("GIT_CONFIG_VALUE_0", "count.example")
      .set("GIT_CONFIG_PARAMETERS", "'quarvel.host'='Parameters.example'");

  std::vector<std::string> expected;
  bool repository_scopes_seen = false;
  std::istringstream shown(
      sandbox.git(repo, {"config", "--show-scope", "--get-all", "quarvel.host"}));
  for (std::string line; std::getline(shown, line);) {
    std::string scope = line.substr(0, line.find('\t'));
    std::string value = line.substr(line.find('\t') + 1);
    if (scope == "local" || scope == "worktree") {
      repository_scopes_seen = true;
      continue;
    }
    expected.push_back(text::ascii::to_lower(value));
  }
  ASSERT_TRUE(repository_scopes_seen);
  ASSERT_EQ(expected.size(), 6u);

  support::ScopedEnv env;
  env.adopt_git_env(sandbox.env());
  support::ScopedCwd cwd(repo);
  auto opened = git::Repository::discover(".");
  ASSERT_TRUE(opened) << opened.error().message().str();
  auto configured = lib_cli::configured_hosts(opened->config());
  EXPECT_EQ(configured.hosts, expected);
  EXPECT_TRUE(configured.warnings.empty());
}

}  // namespace
