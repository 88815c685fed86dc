// The built binary with GitHub Enterprise hosts named by `quarvel.host`: remotes against the
// setting in each place it may (and may not) be given, compared with the whole output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

struct Row {
  std::string label;
  std::string remote;
  std::string global;              // text of ~/.gitconfig; empty: no file
  std::vector<std::string> env;    // values of quarvel.host in GIT_CONFIG_COUNT
  std::vector<std::string> local;  // `git config --add` arguments in the repository
  std::string expected;            // the whole standard output, {HOME} and {HEAD} replaced
  int status = 0;
  std::vector<std::string> args{};  // command-line arguments
  std::string system{};             // text of the system file; empty: GIT_CONFIG_NOSYSTEM
  std::string parameters{};         // GIT_CONFIG_PARAMETERS
};

const std::string GHE = "[quarvel]\n\thost = github.example.com\n";
const std::string NOT_GITHUB = "Remote URL is not GitHub\n";
const std::string ADDRESS = "https://github.example.com/org/proj\n";
const std::string BAD =
    ": not a host name (give the name alone, without scheme, user, port or "
    "path)\n";

const Row ROWS[] = {
    // unset: nothing changes
    {"unset", "git@github.example.com:org/proj.git", "", {}, {}, NOT_GITHUB, 1},
    {"unset, github.com",
     "git@github.com:org/proj.git",
     "",
     {},
     {},
     "https://github.com/org/proj\n"},
    // the global file, with GitHub's URL forms and rules
    {"global, scp-like", "git@github.example.com:org/proj.git", GHE, {}, {}, ADDRESS},
    {"global, https", "https://github.example.com/org/proj.git", GHE, {}, {}, ADDRESS},
    {"global, http", "http://github.example.com/org/proj", GHE, {}, {}, ADDRESS},
    {"global, ssh URL with a port",
     "ssh://git@github.example.com:2222/org/proj.git",
     GHE,
     {},
     {},
     ADDRESS},
    {"global, https port kept",
     "https://github.example.com:8443/org/proj.git",
     GHE,
     {},
     {},
     "https://github.example.com:8443/org/proj\n"},
    {"global, http port kept",
     "http://github.example.com:8080/org/proj",
     GHE,
     {},
     {},
     "https://github.example.com:8080/org/proj\n"},
    {"global, the scheme's own port and credentials dropped",
     "https://user:secret@github.example.com:443/org/proj",
     GHE,
     {},
     {},
     ADDRESS},
    {"global, http on port 80", "http://github.example.com:80/org/proj", GHE, {}, {}, ADDRESS},
    {"global, host case in the remote",
     "git@GitHub.Example.COM:org/proj.git",
     GHE,
     {},
     {},
     ADDRESS},
    {"global, host case in the setting",
     "https://github.example.com/org/proj",
     "[quarvel]\n\thost = GitHub.EXAMPLE.com\n",
     {},
     {},
     ADDRESS},
    {"global, --commit",
     "git@github.example.com:org/proj.git",
     GHE,
     {},
     {},
     "https://github.example.com/org/proj/commit/{HEAD}\n",
     0,
     {"--commit"}},
    {"global, no owner/name",
     "git@github.example.com:org",
     GHE,
     {},
     {},
     "URL does not contain user/repo\n",
     1},
    {"global, git scheme",
     "git://github.example.com/org/proj.git",
     GHE,
     {},
     {},
     "Unsupported URL scheme\n",
     1},
    {"global, insteadOf rewrites onto the host",
     "work:org/proj",
     GHE + "[url \"git@github.example.com:\"]\n\tinsteadOf = work:\n",
     {},
     {},
     ADDRESS},
    // exact host match only
    {"near miss: a subdomain",
     "git@evil.github.example.com:org/proj.git",
     GHE,
     {},
     {},
     NOT_GITHUB,
     1},
    {"near miss: the parent domain",
     "https://github.example.com/org/proj",
     "[quarvel]\n\thost = example.com\n",
     {},
     {},
     NOT_GITHUB,
     1},
    {"near miss: a trailing dot",
     "https://github.example.com./org/proj",
     GHE,
     {},
     {},
     NOT_GITHUB,
     1},
    {"near miss: the host as a prefix",
     "https://github.example.com.evil.example/org/proj",
     GHE,
     {},
     {},
     NOT_GITHUB,
     1},
    // github.com and its variants keep their own rules
    {"github.com beside a setting",
     "https://www.github.com:8443/o/r",
     GHE,
     {},
     {},
     "https://github.com/o/r\n"},
    {"github.com as a setting",
     "https://github.com:8443/o/r",
     "[quarvel]\n\thost = github.com\n",
     {},
     {},
     "https://github.com/o/r\n"},
    // several values, from several places
    {"several values: the first",
     "git@octocorp.ghe.com:org/proj.git",
     "[quarvel]\n\thost = octocorp.ghe.com\n\thost = github.example.com\n",
     {},
     {},
     "https://octocorp.ghe.com/org/proj\n"},
    {"several values: the second",
     "git@github.example.com:org/proj.git",
     "[quarvel]\n\thost = octocorp.ghe.com\n\thost = github.example.com\n",
     {},
     {},
     ADDRESS},
    {"environment", "git@github.example.com:org/proj.git", "", {"github.example.com"}, {}, ADDRESS},
    {"environment beside the global file",
     "git@octocorp.ghe.com:org/proj.git",
     GHE,
     {"octocorp.ghe.com"},
     {},
     "https://octocorp.ghe.com/org/proj\n"},
    {"environment, git -c form",
     "git@github.example.com:org/proj.git",
     "",
     {},
     {},
     ADDRESS,
     0,
     {},
     "",
     "'quarvel.host'='github.example.com'"},
    {"system file", "git@github.example.com:org/proj.git", "", {}, {}, ADDRESS, 0, {}, GHE},
    {"an empty environment value forgets the files' hosts",
     "git@github.example.com:org/proj.git",
     GHE,
     {""},
     {},
     NOT_GITHUB,
     1},
    // the repository's own configuration is never read for it
    {"repository only",
     "git@github.example.com:org/proj.git",
     "",
     {},
     {"quarvel.host", "github.example.com"},
     NOT_GITHUB,
     1},
    {"repository include",
     "git@github.example.com:org/proj.git",
     "",
     {},
     {"include.path", "{HOME}/hosts"},
     NOT_GITHUB,
     1},
    // SSH host aliases: ssh reads ~/.ssh/config in the account's home, not HOME, so the file
    // the sandbox writes below counts for neither (the alias that resolves is a row of
    // tests/lib_cli/github_repo_test.cpp, with the client files given)
    {"alias, unset", "git@work:org/proj.git", "", {}, {}, NOT_GITHUB, 1},
    {"alias, https does not go through ssh", "https://work/org/proj", GHE, {}, {}, NOT_GITHUB, 1},
    // values that are no host name: a Warn record naming each, the others still count
    {"a value with a scheme",
     "git@github.example.com:org/proj.git",
     "[quarvel]\n\thost = https://github.example.com\n",
     {},
     {},
     "ignoring quarvel.host \"https://github.example.com\" in {HOME}/.gitconfig" + BAD + NOT_GITHUB,
     1},
    {"a value with a port beside a good one",
     "git@github.example.com:org/proj.git",
     "[quarvel]\n\thost = github.example.com:8443\n\thost = github.example.com\n",
     {},
     {},
     "ignoring quarvel.host \"github.example.com:8443\" in {HOME}/.gitconfig" + BAD + ADDRESS},
    {"values with a user and a path, a wildcard, an escape",
     "git@github.com:o/r.git",
     "[quarvel]\n\thost = git@github.example.com\n\thost = github.example.com/org\n",
     {"*.ghe.com", "ghe\x1b[2J"},
     {},
     "ignoring quarvel.host \"git@github.example.com\" in {HOME}/.gitconfig" + BAD +
         "ignoring quarvel.host \"github.example.com/org\" in {HOME}/.gitconfig" + BAD +
         "ignoring quarvel.host \"*.ghe.com\" in command line" + BAD +
         "ignoring quarvel.host \"ghe\\u{1b}[2J\" in command line" + BAD +
         "https://github.com/o/r\n"},
    {"a key without a value, --quiet",
     "git@github.example.com:org/proj.git",
     "[quarvel]\n\thost\n",
     {},
     {},
     "ignoring quarvel.host without a value in {HOME}/.gitconfig\n" + NOT_GITHUB,
     1,
     {"--quiet"}},
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

TEST(EnterpriseHosts, RemotesAgainstTheSettingWhereverItIsGiven) {
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("work");
  std::string head = support::chomp(sandbox.git(repo, {"rev-parse", "HEAD"}));
  sandbox.git(repo, {"remote", "add", "origin", "https://github.com/o/r"});
  const std::string& home = sandbox.home();
  std::filesystem::create_directories(home + "/.ssh");
  support::write_file(home + "/.ssh/config",
                      "Host work\n  HostName github.example.com\n  Port 2222\n");
  support::write_file(home + "/hosts", GHE);

  for (const auto& row : ROWS) {
    SCOPED_TRACE(row.label);
    std::filesystem::remove(home + "/.gitconfig");
    if (!row.global.empty()) support::write_file(home + "/.gitconfig", row.global);
    sandbox.git(repo, {"remote", "set-url", "origin", row.remote});
    for (const char* key : {"quarvel.host", "include.path"})
      sandbox.try_git(repo, {"config", "--unset-all", key});
    for (size_t i = 0; i + 1 < row.local.size(); i += 2)
      sandbox.git(repo,
                  {"config", "--add", row.local[i], replace_all(row.local[i + 1], "{HOME}", home)});

    support::Env env = sandbox.env();
    if (!row.system.empty()) {
      support::write_file(sandbox.dir() / "system", row.system);
      env.unset("GIT_CONFIG_NOSYSTEM").set("GIT_CONFIG_SYSTEM", sandbox.dir() / "system");
    }
    if (!row.env.empty()) env.set("GIT_CONFIG_COUNT", std::to_string(row.env.size()));
    for (size_t i = 0; i < row.env.size(); ++i)
      env.set("GIT_CONFIG_KEY_" + std::to_string(i), "quarvel.host")
          .set("GIT_CONFIG_VALUE_" + std::to_string(i), row.env[i]);
    if (!row.parameters.empty()) env.set("GIT_CONFIG_PARAMETERS", row.parameters);

    std::vector<std::string> argv{QUARVEL_BINARY};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    support::RunOptions options;
    options.cwd = repo;
    auto r = support::run(argv, env, options);
    EXPECT_EQ(r.out, replace_all(replace_all(row.expected, "{HOME}", home), "{HEAD}", head));
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
