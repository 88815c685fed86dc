// The built binary's command line: streams, statuses, colours, the invocation name and the
// version line; and the build-time script that makes the version string.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "quarvel_help.hpp"

#include <regex>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

const std::string& HELP = support::QUARVEL_HELP;

const std::regex VERSION_LINE(
    "quarvel [0-9a-f]{7} \\[[0-9]{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
    "[0-9]{4} [0-2][0-9]:[0-5][0-9]\\]\n");

support::RunResult quarvel(const std::vector<std::string>& args, const support::Env& env = {},
                           const support::RunOptions& options = {}) {
  std::vector<std::string> argv{QUARVEL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return support::run(argv, env, options);
}

TEST(Cli, HelpOnStandardOutputWithStatusZero) {
  for (const char* flag : {"-h", "--help"}) {
    auto r = quarvel({flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.out, HELP) << flag;
    EXPECT_EQ(r.err, "") << flag;
  }
}

TEST(Cli, HelpColoursFollowTheEnvironmentOnAPipe) {
  auto forced = quarvel({"-h"}, support::Env().set("CLICOLOR_FORCE", "1"));
  EXPECT_EQ(forced.status, 0);
  EXPECT_NE(forced.out.find("\x1b[1m\x1b[32mUsage:\x1b[0m"), std::string::npos) << forced.out;

  auto vetoed = quarvel({"-h"}, support::Env().set("CLICOLOR_FORCE", "1").set("NO_COLOR", "1"));
  EXPECT_EQ(vetoed.out, HELP);
  auto terminal_settings = quarvel({"-h"}, support::Env().set("TERM", "xterm").set("CI", ""));
  EXPECT_EQ(terminal_settings.out, HELP);
}

TEST(Cli, VersionLineOnStandardOutputWithStatusZero) {
  for (const char* flag : {"-V", "--version"}) {
    auto r = quarvel({flag}, support::Env().set("CLICOLOR_FORCE", "1"));
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_TRUE(std::regex_match(r.out, VERSION_LINE)) << r.out;
    EXPECT_EQ(r.err, "") << flag;
  }
}

TEST(Cli, UsageErrorOnStandardErrorWithStatusTwo) {
  auto r = quarvel({"--ope"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: unexpected argument '--ope' found\n"
            "\n"
            "  tip: a similar argument exists: '--open'\n"
            "\n"
            "Usage: quarvel <--open|--commit|--quiet|--repo>\n"
            "\n"
            "For more information, try '--help'.\n");

  auto coloured = quarvel({"-x"}, support::Env().set("CLICOLOR_FORCE", "1"));
  EXPECT_EQ(coloured.status, 2);
  EXPECT_EQ(coloured.err.rfind("\x1b[1m\x1b[31merror:\x1b[0m ", 0), 0u) << coloured.err;

  // The first error, help or version request wins.
  EXPECT_EQ(quarvel({"-h", "--foo"}).status, 0);
  EXPECT_EQ(quarvel({"--foo", "-h"}).status, 2);
}

// An argument is echoed escaped, with colours or without: the only escape sequences on
// standard error are the styles.
TEST(Cli, UsageErrorEchoesTheArgumentEscaped) {
  const std::string typed = "x\r\x1b[2Kfake";
  auto plain = quarvel({typed});
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.err.substr(0, plain.err.find('\n')),
            "error: unexpected argument 'x\\r\\u{1b}[2Kfake' found");
  auto coloured = quarvel({typed}, support::Env().set("CLICOLOR_FORCE", "1"));
  EXPECT_EQ(coloured.status, 2);
  EXPECT_EQ(coloured.err.substr(0, coloured.err.find('\n')),
            "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument "
            "'\x1b[1m\x1b[33mx\\r\\u{1b}[2Kfake\x1b[0m' found");
  EXPECT_EQ(coloured.err.find('\r'), std::string::npos);
}

TEST(Cli, InvocationNameComesFromTheLinkUsed) {
  support::TempDir dir;
  std::string link = dir / "gh-url";
  ASSERT_EQ(::symlink(QUARVEL_BINARY, link.c_str()), 0);

  auto error = support::run({link, "--foo"}, {});
  EXPECT_EQ(error.status, 2);
  EXPECT_NE(error.err.find("\nUsage: gh-url [OPTIONS]\n"), std::string::npos) << error.err;

  auto help = support::run({link, "--help"}, {});
  EXPECT_NE(help.out.find("\nUsage: gh-url [OPTIONS]\n"), std::string::npos) << help.out;

  auto version = support::run({link, "-V"}, {});
  EXPECT_TRUE(std::regex_match(version.out, VERSION_LINE)) << version.out;
}

TEST(Cli, FailedWriteKeepsTheStatus) {
  support::RunOptions closed;
  closed.stdout_closed_pipe = true;
  auto help = quarvel({"--help"}, {}, closed);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  auto version = quarvel({"-V"}, {}, closed);
  EXPECT_EQ(version.status, 0);
}

// The version script, run the way the build runs it, in a repository of its own.
class VersionScript : public ::testing::Test {
 protected:
  support::GitSandbox sandbox;
  std::string header = sandbox.dir() / "quarvel_version.hpp";

  support::RunResult generate(const std::string& source_dir, const std::string& epoch = "") {
    support::Env env = sandbox.env();
    if (!epoch.empty()) env.set("SOURCE_DATE_EPOCH", epoch);
    return support::run({"cmake", "-DSOURCE_DIR=" + source_dir, "-DOUTPUT=" + header, "-P",
                         std::string(QUARVEL_SOURCE_DIR) + "/cmake/version.cmake"},
                        env);
  }

  std::string version() {
    std::smatch m;
    std::string text = support::read_file(header);
    static const std::regex define("#define QUARVEL_VERSION \"([^\"]*)\"");
    return std::regex_search(text, m, define) ? m[1].str() : "(no definition)\n" + text;
  }

  struct timespec mtime() {
    struct stat st {};
    ::stat(header.c_str(), &st);
    return st.st_mtim;
  }
};

TEST_F(VersionScript, RevisionOfHeadAndTimeFromSourceDateEpoch) {
  std::string repo = sandbox.make_repo("repo");
  std::string head = support::chomp(sandbox.git(repo, {"rev-parse", "HEAD"}));

  ASSERT_EQ(generate(repo, "1760688300").status, 0);
  EXPECT_EQ(version(), head.substr(0, 7) + " [17 Oct 2025 08:05]");
  ASSERT_EQ(generate(repo, "0").status, 0);
  EXPECT_EQ(version(), head.substr(0, 7) + " [01 Jan 1970 00:00]");
}

TEST_F(VersionScript, NotACheckoutGivesTheFakeRevision) {
  support::TempDir plain;
  ASSERT_EQ(generate(plain.path(), "1760688300").status, 0);
  EXPECT_EQ(version(), "0000000 [17 Oct 2025 08:05]");
}

TEST_F(VersionScript, RewrittenOnlyWhenTheRevisionChanges) {
  std::string repo = sandbox.make_repo("repo");
  ASSERT_EQ(generate(repo).status, 0);
  std::string first = version();
  EXPECT_TRUE(std::regex_match(first + "\n", std::regex("[0-9a-f]{7} \\[.*\\]\n"))) << first;
  auto before = mtime();

  ASSERT_EQ(generate(repo).status, 0);
  auto after = mtime();
  EXPECT_EQ(before.tv_sec, after.tv_sec);
  EXPECT_EQ(before.tv_nsec, after.tv_nsec);
  EXPECT_EQ(version(), first);

  sandbox.git(repo, {"commit", "--allow-empty", "-q", "-m", "next"});
  std::string head = support::chomp(sandbox.git(repo, {"rev-parse", "HEAD"}));
  ASSERT_EQ(generate(repo).status, 0);
  EXPECT_EQ(version().substr(0, 8), head.substr(0, 7) + " ");
}

}  // namespace
