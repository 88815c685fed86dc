// The built binary end to end, in repositories made with git: print mode, --commit, --open
// through a recording BROWSER, standard output failures and the error report.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support.hpp"

namespace {

support::RunOptions at(const std::string& cwd) {
  support::RunOptions options;
  options.cwd = cwd;
  return options;
}

support::RunOptions closed_pipe() {
  support::RunOptions options;
  options.stdout_closed_pipe = true;
  return options;
}

support::RunOptions closed_stdout() {
  support::RunOptions options;
  options.close_stdout = true;
  return options;
}

class MainFlow : public ::testing::Test {
 protected:
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("work");

  void SetUp() override {
    sandbox.git(repo, {"remote", "add", "origin", "git@github.com:owner/repo.git"});
  }

  /// The binary's environment: the sandbox's (own HOME, no system config), nothing else.
  support::Env env() const { return sandbox.env(); }

  support::RunResult quarvel(const std::vector<std::string>& args, const support::Env& env,
                             support::RunOptions options = {}) {
    if (options.cwd.empty()) options.cwd = repo;
    std::vector<std::string> argv{QUARVEL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::run(argv, env, options);
  }

  std::string head() { return support::chomp(sandbox.git(repo, {"rev-parse", "HEAD"})); }

  /// A BROWSER program that records its arguments, one per line, in `record`.
  std::string recording_browser(const std::string& record) {
    std::string script = sandbox.dir() / "record-browser";
    support::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record + ".tmp\"\nmv \"" +
                                    record + ".tmp\" \"" + record + "\"\n");
    ::chmod(script.c_str(), 0755);
    return script;
  }

  /// Waits (bounded) for the browser, which the tool does not wait for, to write its record.
  static std::string await(const std::string& path) {
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return support::read_file(path);
  }
};

TEST_F(MainFlow, PrintsTheRepositoryAddressWhateverTheQuietAndRepoFlags) {
  for (auto args : std::vector<std::vector<std::string>>{{}, {"--quiet"}, {"--repo"}, {"-rq"}}) {
    auto r = quarvel(args, env());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "https://github.com/owner/repo\n");
    EXPECT_EQ(r.err, "");
  }
  // From a subdirectory too.
  std::filesystem::create_directories(repo + "/a/b");
  auto r = quarvel({}, env(), at(repo + "/a/b"));
  EXPECT_EQ(r.out, "https://github.com/owner/repo\n");
}

TEST_F(MainFlow, CommitAddressHoldsTheFullIdThatGitResolves) {
  auto r = quarvel({"--commit"}, env());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "https://github.com/owner/repo/commit/" + head() + "\n");

  support::write_file(repo + "/second", "2\n");
  sandbox.git(repo, {"add", "second"});
  sandbox.git(repo, {"commit", "-q", "-m", "second"});
  std::string second = head();
  sandbox.git(repo, {"checkout", "-q", "--detach", "HEAD~1"});
  std::string detached = head();
  ASSERT_NE(detached, second);
  r = quarvel({"-c"}, env());
  EXPECT_EQ(r.out, "https://github.com/owner/repo/commit/" + detached + "\n");
}

// A remote with a trailing slash gives the plain repository and commit addresses.
TEST_F(MainFlow, TrailingSlashGivesThePlainAddresses) {
  sandbox.git(repo, {"remote", "set-url", "origin", "https://github.com/owner/repo.git/"});
  auto r = quarvel({"--commit"}, env());
  EXPECT_EQ(r.out, "https://github.com/owner/repo/commit/" + head() + "\n");
  r = quarvel({}, env());
  EXPECT_EQ(r.out, "https://github.com/owner/repo\n");
}

// The host name `ssh -G` gives for `host`, run with `env` behind the command prefix `wrap`;
// nullopt when ssh fails.
std::optional<std::string> ssh_hostname(const std::vector<std::string>& wrap,
                                        const std::string& host, const support::Env& env) {
  std::vector<std::string> argv = wrap;
  argv.insert(argv.end(), {"ssh", "-G", host});
  auto r = support::run(argv, env);
  if (r.status != 0) return std::nullopt;
  size_t at = r.out.starts_with("hostname ") ? 0 : r.out.find("\nhostname ");
  if (at == std::string::npos) return std::nullopt;
  if (at != 0) ++at;
  return r.out.substr(at + 9, r.out.find('\n', at) - at - 9);
}

// A remote on an SSH host alias counts as GitHub exactly when ssh resolves the alias to
// GitHub. ssh reads ~/.ssh/config in the home directory of the account (the account database)
// and ignores HOME: a file under HOME must not count. Where the test may (root, with unshare),
// it also gives the account a home of its own, in a private mount namespace whose passwd file
// says so, and ssh and the binary must both take the alias from there.
TEST_F(MainFlow, SshAliasResolvesAsSshResolvesIt) {
  sandbox.git(repo, {"remote", "set-url", "origin", "git@gh-work:owner/repo.git"});
  std::filesystem::create_directories(sandbox.home() + "/.ssh");
  support::write_file(sandbox.home() + "/.ssh/config",
                      "Host gh-work\n  HostName github.com\n  IdentityFile ~/.ssh/work\n");
  auto resolved = ssh_hostname({}, "gh-work", env());
  ASSERT_TRUE(resolved.has_value()) << "ssh -G failed";
  auto r = quarvel({}, env());
  if (*resolved == "github.com") {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "https://github.com/owner/repo\n");
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Remote URL is not GitHub\n");
  }

  if (::geteuid() != 0 || support::run({"unshare", "--mount", "true"}, env()).status != 0) {
    std::cout << "[ NOTE     ] not root or no unshare: the account's own home is not tried\n";
    return;
  }
  // The passwd file with this account's home moved into the sandbox; HOME names another
  // directory, whose configuration sends the alias elsewhere.
  std::string account_home = sandbox.dir() / "account";
  std::filesystem::create_directories(account_home + "/.ssh");
  support::write_file(account_home + "/.ssh/config", "Host gh-work\n  HostName github.com\n");
  support::write_file(sandbox.home() + "/.ssh/config",
                      "Host gh-work\n  HostName elsewhere.example\n");
  const auto wrap = support::as_account_home(sandbox.dir().path(), account_home);
  ASSERT_FALSE(wrap.empty());
  EXPECT_EQ(ssh_hostname(wrap, "gh-work", env()), "github.com");
  std::vector<std::string> argv = wrap;
  argv.push_back(QUARVEL_BINARY);
  r = support::run(argv, env(), at(repo));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "https://github.com/owner/repo\n");
}

TEST_F(MainFlow, UnbornBranchIsReportedWithoutAnAddress) {
  std::string empty = sandbox.make_repo("empty", /*with_commit=*/false);
  sandbox.git(empty, {"remote", "add", "origin", "https://github.com/owner/empty.git"});
  auto r = quarvel({"--commit"}, env(), at(empty));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Branch 'refs/heads/main' does not have any commits\n");
  EXPECT_EQ(r.err, "");
  // Without --commit HEAD plays no part.
  r = quarvel({}, env(), at(empty));
  EXPECT_EQ(r.out, "https://github.com/owner/empty\n");
}

// On macOS the binary opens through Launch Services, that is a real browser; there the opener's
// logic is covered by the tests with a fake Launch Services.
#if !defined(__APPLE__)
TEST_F(MainFlow, OpenHandsTheAddressToTheBrowserAndLogsIt) {
  std::string record = sandbox.dir() / "opened";
  auto with_browser = env().set("BROWSER", recording_browser(record));

  auto r = quarvel({"--open"}, with_browser);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "opening https://github.com/owner/repo\n");
  EXPECT_EQ(await(record), "https://github.com/owner/repo\n");
  std::filesystem::remove(record);

  r = quarvel({"-o", "--quiet"}, with_browser);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(await(record), "https://github.com/owner/repo\n");
  std::filesystem::remove(record);

  std::string commit_address = "https://github.com/owner/repo/commit/" + head();
  r = quarvel({"--open", "--commit"}, with_browser);
  EXPECT_EQ(r.out, "opening " + commit_address + "\n");
  EXPECT_EQ(await(record), commit_address + "\n");
}

// DEBUG turns backtraces on inside the tool only: the browser it starts does not inherit the
// switch.
TEST_F(MainFlow, BrowserDoesNotInheritTheBacktraceSwitch) {
  std::string record = sandbox.dir() / "env-record";
  std::string script = sandbox.dir() / "env-browser";
  support::write_file(script, "#!/bin/sh\necho \"${QUARVEL_BACKTRACE-unset}\" > \"" + record +
                                  ".tmp\"\nmv \"" + record + ".tmp\" \"" + record + "\"\n");
  ::chmod(script.c_str(), 0755);
  auto r = quarvel({"--open"}, env().set("BROWSER", script).set("DEBUG", "1"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(await(record), "unset\n");
}

TEST_F(MainFlow, OpenWithoutAnyBrowserProgramFails) {
  std::string empty_path = sandbox.dir() / "no-programs";
  std::filesystem::create_directories(empty_path);
  support::Env bare = env();
  bare.set("PATH", empty_path).unset("BROWSER");
  auto r = quarvel({"--open"}, bare);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "opening https://github.com/owner/repo\n"
            "failed to start browser: no program found (tried xdg-open, gio, sensible-browser, "
            "x-www-browser, www-browser; set BROWSER to a browser command)\n");
}

#endif  // !defined(__APPLE__)

TEST_F(MainFlow, ClosedPipeOnStandardOutputIsReportedOnStandardError) {
  auto r = quarvel({}, env(), closed_pipe());
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, "failed printing to stdout: Broken pipe (os error 32)\n");
}

TEST_F(MainFlow, ClosedStandardOutputAtStartIsNotAnError) {
  auto r = quarvel({}, env(), closed_stdout());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(MainFlow, ErrorReportAtEachLevel) {
  // A remote section with only a refspec: the error carries a cause.
  sandbox.git(repo, {"remote", "remove", "origin"});
  sandbox.git(repo, {"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
  const std::string message = "No default remote configured\n";
  const std::string cause =
      "Neither 'url` nor 'pushUrl' fields were set in the remote's configuration.";

  auto r = quarvel({}, env());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, message);
  r = quarvel({"--quiet"}, env());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, message);

  // At Debug level without a backtrace the Debug record is the full rendering.
  r = quarvel({}, env().set("DEBUG", "1").set("QUARVEL_BACKTRACE", "0"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, message + message + "\nCaused by:\n    " + cause + "\n");

  // With DEBUG alone a backtrace is captured and only the tool's own frames remain. (A build
  // without a stack-trace backend captures nothing and shows the full rendering instead.)
  r = quarvel({}, env().set("DEBUG", ""));
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.out.substr(0, message.size()), message);
  std::string condensed = r.out.substr(message.size());
  if (condensed.find("Caused by") != std::string::npos) {
    EXPECT_EQ(condensed, message + "\nCaused by:\n    " + cause + "\n");
    return;
  }
  EXPECT_NE(
      condensed.find("  lib_cli::GitHubRepo::discover()\n    at ./src/lib_cli/src/lib/github.cpp:"),
      std::string::npos)
      << condensed;
  size_t pos = 0;
  while (pos < condensed.size()) {
    size_t end = condensed.find('\n', pos);
    std::string line = condensed.substr(pos, end - pos);
    EXPECT_TRUE(line.rfind("  ", 0) == 0) << line;
    if (line.rfind("    at ", 0) == 0) {
      EXPECT_EQ(line.rfind("    at ./src/", 0), 0u) << line;
    }
    pos = end + 1;
  }
}

TEST_F(MainFlow, OutsideAnyRepository) {
  std::string outside = sandbox.dir() / "outside";
  std::filesystem::create_directories(outside);
  // The sandbox lies under the temporary directory; make sure no repository is above it.
  std::string none_found = sandbox.no_repository_message(outside);
  if (none_found.empty()) GTEST_SKIP() << "a repository encloses the temporary directory";
  auto r = quarvel({"--commit"}, env(), at(outside));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, none_found + "\n");
}

}  // namespace
