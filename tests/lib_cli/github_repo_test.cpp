/*
 * Checks how a repository's remote becomes a GitHub web address, or which exact failure text comes
 * out instead. The tests build repositories in a sandbox, write remotes and settings with git
 * config, then run the discovery inside the test process through one helper. That helper sets the
 * environment and the current directory first, because the discovery takes its starting point from
 * them, and flattens the result into a plain record for comparison. Most cases are rows of tables;
 * a single repository is reused where the next row overwrites the setting, and a new sandbox is
 * made where leftovers would change the answer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib_cli/lib.hpp"
#include "lib_cli/src/lib/discover.hpp"
#include "support.hpp"

namespace {

// The result of one discovery, flattened so that success and failure compare as plain strings. The
// tests tell the two apart by which of address and message is empty.
struct Outcome {
  std::string address;  // empty on failure
  std::string message;  // empty on success
  std::vector<std::string> causes;
  // Filled on success only; a failure leaves both empty.
  std::string user, name;
};

/// Runs GitHubRepo::discover() in `dir` with the sandbox's Git environment; with `ssh_files`,
/// the discovery with those OpenSSH client files instead of the account's.
Outcome discover_in(support::GitSandbox& sandbox, const std::string& dir,
                    std::optional<std::string> sudo_uid = std::nullopt,
                    const ssh::ConfigFiles* ssh_files = nullptr) {
  // The discovery runs in this process, not in a child, so the sandbox's environment and the
  // directory have to be in place before it is called.
  support::ScopedEnv env;
  env.adopt_git_env(sandbox.env());
  // Set after the sandbox's environment has been adopted, so that the caller's value is the last
  // one written.
  if (sudo_uid) env.set("SUDO_UID", *sudo_uid);
  support::ScopedCwd cwd(dir);
  // Without files the call goes through the public entry point; the inner function is used only
  // where a test must choose the OpenSSH files itself.
  auto repo = ssh_files ? lib_cli::detail::discover(*ssh_files) : lib_cli::GitHubRepo::discover();
  if (!repo) return {"", repo.error().message().str(), repo.error().causes(), "", ""};
  return {repo->url(), "", {}, repo->user, repo->name};
}

// A std::string, so that + joins it with the literals in the tables. It has to stay above REFUSED
// and the URL table: globals of one source file are initialised in the order they are defined, and
// both are built from strings defined before them.
const std::string H = std::string(lib_cli::GITHUB_HOST);
const std::string REFUSED =
    "Remote URL names an owner or repository with a control or invisible character: ";

// A remote URL and the one string its discovery must give; the alias test uses the same type.
struct UrlCase {
  std::string url;
  std::string expected;  // an address ("https://...") or the failure message
};

const UrlCase URL_CASES[] = {
    {"git@" + H + ":owner/repo.git", "https://" + H + "/owner/repo"},
    {"https://" + H + "/owner/repo.git", "https://" + H + "/owner/repo"},
    {"https://" + H + "/owner/repo", "https://" + H + "/owner/repo"},
    {"http://" + H + "/owner/repo", "https://" + H + "/owner/repo"},
    {"https://user:secret@" + H + ":8443/owner/repo.git", "https://" + H + "/owner/repo"},
    // an ssh path's leading '/' is removed once, like the https one
    {"ssh://git@" + H + "/owner/repo.git", "https://" + H + "/owner/repo"},
    {"git@" + H + ":/owner/repo.git", "https://" + H + "/owner/repo"},
    {"ssh+git://" + H + ":22/owner/repo", "https://" + H + "/owner/repo"},
    {"ssh://" + H + "//owner/repo", "URL does not contain user/repo"},
    {"https://" + H + "/owner/repo/tree/main", "https://" + H + "/owner/repo/tree/main"},
    // trailing '/'s go before the one ".git"
    {"https://" + H + "/owner/repo/", "https://" + H + "/owner/repo"},
    {"https://" + H + "/owner/repo.git/", "https://" + H + "/owner/repo"},
    {"git@" + H + ":owner/repo.git/", "https://" + H + "/owner/repo"},
    {"https://" + H + "/owner/repo//", "https://" + H + "/owner/repo"},
    {"https://" + H + "/owner/repo/tree/main/", "https://" + H + "/owner/repo/tree/main"},
    {"https://" + H + "/owner/repo.git.git/", "https://" + H + "/owner/repo.git"},
    {"https://" + H + "/owner//repo", "https://" + H + "/owner//repo"},
    {"https://" + H + "/owner/repo.GIT", "https://" + H + "/owner/repo.GIT"},
    {"https://" + H + "/owner/repo.git.git", "https://" + H + "/owner/repo.git"},
    // an empty owner or name names no repository
    {"git@" + H + ":owner/.git", "URL does not contain user/repo"},
    {"https://" + H + "/owner/.git", "URL does not contain user/repo"},
    {"https://" + H + "/owner/", "URL does not contain user/repo"},
    {"https://" + H + "//repo", "URL does not contain user/repo"},
    {"https://" + H + "/", "URL does not contain user/repo"},
    {"https://" + H + "/.git/", "URL does not contain user/repo"},
    {"git@" + H + ":/", "URL does not contain user/repo"},
    {"https://" + H + "/owner", "URL does not contain user/repo"},
    {"https://" + H, "URL does not contain user/repo"},
    {"https://" + H + "?tab=x", "Malformed remote URL"},
    // a query or a fragment belongs to a web page, not to the repository's path
    {"https://" + H + "/owner/repo?tab=readme", "https://" + H + "/owner/repo"},
    {"https://" + H + "/owner/repo#readme", "https://" + H + "/owner/repo"},
    {"https://" + H + "/owner/repo.git?a=b#c", "https://" + H + "/owner/repo"},
    {"https://" + H + "/owner/repo/tree/main?x=1", "https://" + H + "/owner/repo/tree/main"},
    {"https://" + H + "/owner?to=/repo", "URL does not contain user/repo"},
    {"https://" + H + "/owner#/repo", "URL does not contain user/repo"},
    // white space, controls and characters that show nothing are in no owner or name
    {"https://" + H + "/owner/re po", REFUSED + "\"owner/re po\""},
    {"https://" + H + "/owner/repo\u2003", REFUSED + "\"owner/repo\u2003\""},
    {"git@" + H + ":owner/re\x7fpo", REFUSED + "\"owner/re\\u{7f}po\""},
    {"https://" + H + "/\u115fowner/repo", REFUSED + "\"\\u{115f}owner/repo\""},
    {"https://" + H + "/owner/re\u034fpo", REFUSED + "\"owner/re\\u{34f}po\""},
    {"https://" + H + "/owner/re\u17b4po", REFUSED + "\"owner/re\\u{17b4}po\""},
    {"https://" + H + "/owner/repo\U000E0100", REFUSED + "\"owner/repo\\u{e0100}\""},
    {"https://" + H + "/o/r\U000E0002", REFUSED + "\"o/r\\u{e0002}\""},
    {"https://" + H + "/o/r\ufe0f", REFUSED + "\"o/r\\u{fe0f}\""},
    {"https://" + H + "/owner/re\u200dpo", REFUSED + "\"owner/re\\u{200d}po\""},
    {"https://GitHub.COM/owner/repo", "https://" + H + "/owner/repo"},
    // GitHub's other hosts: "www." redirects to the web host, "ssh." serves SSH on port 443
    {"https://www." + H + "/owner/repo", "https://" + H + "/owner/repo"},
    {"https://WWW." + H + "/owner/repo.git", "https://" + H + "/owner/repo"},
    {"ssh://git@ssh." + H + ":443/owner/repo.git", "https://" + H + "/owner/repo"},
    {"git@ssh." + H + ":owner/repo.git", "https://" + H + "/owner/repo"},
    // every other label or variant is another host
    {"https://gist." + H + "/owner/repo", "Remote URL is not GitHub"},
    {"https://api." + H + "/owner/repo", "Remote URL is not GitHub"},
    {"git@ssh.www." + H + ":owner/repo.git", "Remote URL is not GitHub"},
    {"https://www.www." + H + "/owner/repo", "Remote URL is not GitHub"},
    {"https://xssh." + H + "/owner/repo", "Remote URL is not GitHub"},
    {"https://not" + H + "/owner/repo", "Remote URL is not GitHub"},
    {"https://" + H + ".evil.example/owner/repo", "Remote URL is not GitHub"},
    {"https://www." + H + ".evil.example/owner/repo", "Remote URL is not GitHub"},
    {"https://" + H + "./owner/repo", "Remote URL is not GitHub"},
    {"https://www." + H + "./owner/repo", "Remote URL is not GitHub"},
    {"https://ssh." + H.substr(0, H.size() - 1) + "/owner/repo", "Remote URL is not GitHub"},
    {"git://ssh." + H + "/owner/repo.git", "Unsupported URL scheme"},
    {"https://gitlab.com/owner/repo", "Remote URL is not GitHub"},
    {"git://" + H + "/owner/repo.git", "Unsupported URL scheme"},
    {"git://gitlab.com/owner/repo.git", "Remote URL is not GitHub"},
    {"ftp://" + H + "/owner/repo", "Unsupported URL scheme"},
    {"HTTPS://" + H + "/owner/repo", "Unsupported URL scheme"},
    {"/srv/git/repo.git", "No host found in remote URL"},
    {"file:///srv/git/repo.git", "No host found in remote URL"},
    {"https://" + H +
         "/own\xff"
         "er/re\xe2\x82po",
     "https://" + H +
         "/own\xef\xbf\xbd"
         "er/re\xef\xbf\xbdpo"},
};

// One repository serves the whole table, since each row replaces the same single setting.
TEST(GitHubRepo, UrlFormsGiveTheAddressOrAnExactFailure) {
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("r", false);
  for (const auto& c : URL_CASES) {
    // Names the row in a failure report; the assertions below stand on the same lines for the
    // whole table.
    SCOPED_TRACE(c.url);
    // git config with a name and a value overwrites the earlier value, so no URL of a previous row
    // remains.
    sandbox.git(repo, {"config", "remote.origin.url", c.url});
    Outcome out = discover_in(sandbox, repo);
    EXPECT_EQ(c.expected.starts_with("https://") ? out.address : out.message, c.expected);
    // Failures that come from judging the URL carry their whole explanation in the message, with
    // no chain of causes.
    EXPECT_TRUE(out.causes.empty());
  }
}

// With the final ".git" gone the path is "owner/repo/tree/main"; the owner ends at the first slash
// and the name keeps the remaining ones.
TEST(GitHubRepo, SplitsOwnerAndNameAtTheFirstSlash) {
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("r", false);
  sandbox.git(repo, {"config", "remote.origin.url", "https://" + H + "/owner/repo/tree/main.git"});
  // Starts inside the .git folder, so this also covers a discovery that does not begin in the work
  // tree.
  Outcome out = discover_in(sandbox, repo + "/.git");
  EXPECT_EQ(out.user, "owner");
  EXPECT_EQ(out.name, "repo/tree/main");
}

// One configuration and the remote that must be chosen from it, or the failure with its causes.
struct ChoiceCase {
  std::string label;
  // Each inner list is a key and its value. The loops read the first two elements unchecked, so an
  // entry must have both.
  std::vector<std::vector<std::string>> config;  // `git config` arguments in the repository
  std::vector<std::vector<std::string>> global;  // `git config --global` arguments
  std::string expected;
  // Compared in full for successes too, where the list must be empty.
  std::vector<std::string> causes;
};

// A lone remote is taken whatever its name; among several only "origin" will do, spelled in lower
// case. Local and global remotes count together.
TEST(GitHubRepo, ChoosesTheDefaultRemote) {
  const std::string url = "https://" + H + "/o/r";
  const ChoiceCase cases[] = {
      {"one remote of any name", {{"remote.upstream.url", url}}, {}, "https://" + H + "/o/r", {}},
      {"origin among several",
       {{"remote.fork.url", "https://" + H + "/f/r"}, {"remote.origin.url", url}},
       {},
       "https://" + H + "/o/r",
       {}},
      {"no origin among several",
       {{"remote.upstream.url", url}, {"remote.fork.url", url}},
       {},
       "Failed to query default remote",
       {}},
      {"Origin is not origin",
       {{"remote.Origin.url", url}, {"remote.fork.url", url}},
       {},
       "Failed to query default remote",
       {}},
      {"no remote at all", {}, {}, "Failed to query default remote", {}},
      {"origin in the global file", {}, {{"remote.origin.url", url}}, "https://" + H + "/o/r", {}},
      {"global origin beside a local remote",
       {{"remote.fork.url", "https://" + H + "/f/r"}},
       {{"remote.origin.url", url}},
       "https://" + H + "/o/r",
       {}},
      {"only pushUrl", {{"remote.origin.pushUrl", url}}, {}, "Failed to determine remote URL", {}},
      {"only a fetch refspec",
       {{"remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"}},
       {},
       "No default remote configured",
       {"Neither 'url` nor 'pushUrl' fields were set in the remote's configuration."}},
      {"bad tagOpt",
       {{"remote.origin.url", url}, {"remote.origin.tagOpt", "--all"}},
       {},
       "No default remote configured",
       {"The value for 'remote.<name>.tagOpt` is invalid and must either be '--tags' or "
        "'--no-tags'"}},
      {"insteadOf rewrites to GitHub",
       {{"remote.origin.url", "https://git.example.com/o/r.git"}},
       {{"url.https://" + H + "/.insteadOf", "https://git.example.com/"}},
       "https://" + H + "/o/r",
       {}},
      {"pushInsteadOf plays no part",
       {{"remote.origin.url", "https://git.example.com/o/r.git"}},
       {{"url.https://" + H + "/.pushInsteadOf", "https://git.example.com/"}},
       "Remote URL is not GitHub",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new sandbox for each case, because remotes add up: a "fork" left in either configuration
    // file would turn the next case's single remote into one of several.
    support::GitSandbox sandbox;
    std::string repo = sandbox.make_repo("r", false);
    for (const auto& args : c.config)
      sandbox.git(repo, {"config", args[0], args[1]});
    for (const auto& args : c.global)
      sandbox.git(repo, {"config", "--global", args[0], args[1]});
    Outcome out = discover_in(sandbox, repo);
    EXPECT_EQ(c.expected.starts_with("https://") ? out.address : out.message, c.expected);
    EXPECT_EQ(out.causes, c.causes);
  }
}

// The expected text comes from the sandbox, and the discovery must pass it on without wrapping it
// in a message of its own.
TEST(GitHubRepo, OutsideARepositoryReportsTheReaderMessage) {
  support::GitSandbox sandbox;
  std::string none_found = sandbox.no_repository_message(sandbox.dir().path());
  // With a repository above the temporary directory the discovery would find that one, and there
  // would be no failure to compare.
  if (none_found.empty()) GTEST_SKIP() << "a repository encloses the temporary directory";
  Outcome out = discover_in(sandbox, sandbox.dir().path());
  EXPECT_EQ(out.message, none_found);
  EXPECT_TRUE(out.causes.empty());
}

// Another owner's repository supplies no remotes from its own configuration, unless SUDO_UID
// names that owner or safe.directory declares it safe (the tests run as root).
TEST(GitHubRepo, ReducedTrustHidesTheRepositoryOwnRemotes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the repository another owner";
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("r", false);
  // Written while the repository still belongs to the user running the test, before its owner
  // changes.
  sandbox.git(repo, {"config", "remote.origin.url", "https://" + H + "/local/r"});
  // A numeric id needs no account of that number. The test stops here if the change fails, since
  // the expectations below depend on the foreign owner.
  ASSERT_EQ(support::run({"chown", "-R", "12345", repo}, sandbox.env()).status, 0);
  // The same message as with no remote at all: the hidden remote is treated as absent, not
  // reported as a matter of ownership.
  EXPECT_EQ(discover_in(sandbox, repo).message, "Failed to query default remote");
  EXPECT_EQ(discover_in(sandbox, repo, "12345").address, "https://" + H + "/local/r");
  // declared safe, the repository's own remote counts again
  sandbox.git(sandbox.dir().path(), {"config", "--global", "safe.directory", repo});
  // SUDO_UID is not passed here, so safe.directory alone makes the difference.
  EXPECT_EQ(discover_in(sandbox, repo).address, "https://" + H + "/local/r");
  // Has to go before the last step. While it holds, the repository's own "origin" is visible and
  // would win over the global "upstream".
  sandbox.git(sandbox.dir().path(), {"config", "--global", "--unset", "safe.directory"});
  sandbox.git(sandbox.dir().path(),
              {"config", "--global", "remote.upstream.url", "https://" + H + "/global/r"});
  // Only the repository's own file is hidden. The global "upstream" is then the single remote
  // left, and so the default.
  EXPECT_EQ(discover_in(sandbox, repo).address, "https://" + H + "/global/r");
}

// An ssh remote whose host is an alias in the OpenSSH client configuration counts as GitHub when
// the alias stands for a GitHub host. The files are the sandbox's own: the user's file in HOME
// and an empty system file.
TEST(GitHubRepo, SshHostAliasesResolveThroughTheClientConfiguration) {
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("r", false);
  std::filesystem::create_directories(sandbox.home() + "/.ssh");
  // The first Host line gives two aliases to one host, one of them capitalised to test case.
  // "gh-443" leads to the SSH host on port 443, and "gl" resolves properly but to a host that is
  // not GitHub.
  support::write_file(sandbox.home() + "/.ssh/config", "Host gh-work Work\n  HostName " + H +
                                                           "\nHost gh-443\n  HostName ssh." + H +
                                                           "\n  Port 443\n"
                                                           "Host gl\n  HostName gitlab.com\n");
  support::write_file(sandbox.dir() / "ssh_config", "");
  // The user's file is derived from the sandbox's home; the system file is then replaced, so that
  // aliases set up on the machine cannot affect the result.
  ssh::ConfigFiles files = ssh::default_files(sandbox.home().c_str());
  files.system_file = sandbox.dir() / "ssh_config";
  // "gh-443:22" resolves to the ssh. host, which is accepted as GitHub's; the address names the
  // web host and carries neither the URL's port 22 nor the configured 443.
  const UrlCase cases[] = {
      {"git@gh-work:owner/repo.git", "https://" + H + "/owner/repo"},
      {"ssh://git@gh-443:22/owner/repo.git", "https://" + H + "/owner/repo"},
      {"git+ssh://gh-work/owner/repo", "https://" + H + "/owner/repo"},
      // ssh is given the host as written, and its patterns are case-sensitive
      {"git@Work:owner/repo.git", "https://" + H + "/owner/repo"},
      {"git@work:owner/repo.git", "Remote URL is not GitHub"},
      {"git@GH-WORK:owner/repo.git", "Remote URL is not GitHub"},
      {"git@gl:owner/repo.git", "Remote URL is not GitHub"},
      {"git@unknown:owner/repo.git", "Remote URL is not GitHub"},
      // only ssh URLs go through ssh
      {"https://gh-work/owner/repo", "Remote URL is not GitHub"},
      {"git://gh-work/owner/repo", "Remote URL is not GitHub"},
      // the path rules stay those of GitHub
      {"git@gh-work:owner", "URL does not contain user/repo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    sandbox.git(repo, {"config", "remote.origin.url", c.url});
    Outcome o = discover_in(sandbox, repo, std::nullopt, &files);
    // Chooses by the outcome rather than by the expected text, so an unexpected failure shows its
    // message in the report instead of an empty string.
    EXPECT_EQ(o.message.empty() ? o.address : o.message, c.expected);
  }
}

// An alias that stands for a host named by quarvel.host counts as that host does; the address
// names the host the alias resolves to, without ssh's port.
TEST(GitHubRepo, SshHostAliasesOfConfiguredHosts) {
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("r", false);
  std::filesystem::create_directories(sandbox.home() + "/.ssh");
  // The capitals in the first HostName show that the match with the setting ignores case and that
  // the address comes out in lower case. The second name merely ends with the configured host,
  // which must not be enough.
  support::write_file(sandbox.home() + "/.ssh/config",
                      "Host work\n  HostName GitHub.Example.com\n  Port 2222\n"
                      "Host near\n  HostName evil.github.example.com\n");
  support::write_file(sandbox.dir() / "ssh_config", "");
  ssh::ConfigFiles files = ssh::default_files(sandbox.home().c_str());
  files.system_file = sandbox.dir() / "ssh_config";
  const struct {
    // Empty means that quarvel.host is not set at all.
    std::string setting;
    std::string url;
    std::string expected;
  } cases[] = {
      {"github.example.com", "git@work:org/proj.git", "https://github.example.com/org/proj"},
      {"github.example.com", "git@near:org/proj.git", "Remote URL is not GitHub"},
      {"", "git@work:org/proj.git", "Remote URL is not GitHub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting + " " + c.url);
    // git config fails when there is nothing to unset, as in the first round, so this call must be
    // allowed to fail. The removal is needed because --add below appends: without it the first
    // row's host would still be accepted in the last row, which expects a refusal.
    sandbox.try_git(repo, {"config", "--global", "--unset-all", "quarvel.host"});
    if (!c.setting.empty())
      sandbox.git(repo, {"config", "--global", "--add", "quarvel.host", c.setting});
    sandbox.git(repo, {"config", "remote.origin.url", c.url});
    Outcome o = discover_in(sandbox, repo, std::nullopt, &files);
    EXPECT_EQ(o.message.empty() ? o.address : o.message, c.expected);
  }
}

}  // namespace
