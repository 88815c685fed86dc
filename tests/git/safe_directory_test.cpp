// Trust through `safe.directory`, compared with git: `git rev-parse` refuses a repository of
// "dubious ownership" exactly when the reader must keep reduced trust.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/repository.hpp"
#include "support.hpp"

namespace {

using support::GitSandbox;
using support::write_file;

// Where a case puts its `safe.directory` values.
enum class Source { Global, System, Count, Parameters, Repository, Include, ConditionalInclude };

struct SafeDirectoryCase {
  // Names the case in the failure trace, as all cases run in one test.
  std::string label;
  // Order matters, because an empty value discards the ones before it: {"*", ""} trusts nothing,
  // while {"", "@S@/r"} still trusts r.
  std::vector<std::string> values;  // "@S@" stands for the sandbox directory, "@L@" for a
                                    // symbolic link to it
  std::string cwd;                  // relative to the sandbox
  Source source = Source::Global;
  // Set for rules of current Git that git 2.39 lacks: the expected trust, checked by hand
  // against Git's documentation instead of asked of git.
  std::optional<bool> current_git = std::nullopt;
};

class SafeDirectory : public ::testing::Test {
 protected:
  // Git compares the owner of a repository with the user running it, so the test runs as root on
  // repositories owned by uid 12345. A skip or a failed assertion here keeps the test body from
  // running.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand repositories to another user";
    sandbox.make_repo("r", false);
    std::filesystem::create_directories(sandbox.dir() / "r/sub");
    sandbox.git(sandbox.dir().path(), {"init", "-q", "--bare", "b.git"});
    sandbox.make_repo("home/hr", false);
    // The link points at the sandbox itself, so link/r and r are the same repository under two
    // paths.
    std::filesystem::create_directory_symlink(sandbox.dir().path(), sandbox.dir() / "link");
    // Ownership changes last, after everything inside the repositories has been created; files
    // made later by root would keep the wrong owner.
    for (const char* repo : {"r", "b.git", "home/hr"})
      ASSERT_EQ(support::run({"chown", "-R", "12345", sandbox.dir() / repo}, sandbox.env()).status,
                0);
  }

  std::string expand(std::string text) const {
    for (auto [mark, with] :
         {std::pair{"@S@", sandbox.dir().path()}, std::pair{"@L@", sandbox.dir() / "link"}}) {
      // Repeats until no mark is left, so the replacement must not contain the mark itself. With
      // the sandbox at /tmp/s, "%(prefix)/..@S@/r" becomes "%(prefix)/../tmp/s/r".
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, 3, with);
    }
    return text;
  }

  // Writes the values where the case says; returns the environment git and the reader run with.
  support::Env place(const SafeDirectoryCase& c) {
    // A copy, so that variables set for one case do not reach the next.
    support::Env env = sandbox.env();
    std::string safe = "[safe]\n";
    // The quotes let an empty value be written as directory = "", which is a reset; a bare key
    // would mean something else. Without values the section stays empty.
    for (const auto& v : c.values)
      safe += "\tdirectory = \"" + expand(v) + "\"\n";
    std::string global = sandbox.home() + "/.gitconfig";
    switch (c.source) {
      case Source::Global:
        write_file(global, safe);
        break;
      case Source::System:
        write_file(sandbox.dir() / "system.cfg", safe);
        // Git skips the system file while GIT_CONFIG_NOSYSTEM is set, so that has to go before the
        // replacement file can count.
        env.unset("GIT_CONFIG_NOSYSTEM").set("GIT_CONFIG_SYSTEM", sandbox.dir() / "system.cfg");
        break;
      case Source::Count:
        // Git reads the pairs numbered from 0 up to this count less one, so the count and the loop
        // must agree.
        env.set("GIT_CONFIG_COUNT", std::to_string(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i)
          env.set("GIT_CONFIG_KEY_" + std::to_string(i), "safe.directory")
              .set("GIT_CONFIG_VALUE_" + std::to_string(i), expand(c.values[i]));
        break;
      case Source::Parameters: {
        std::string params;
        // Git expects each entry as 'key'='value', separated by spaces. The values are not
        // escaped, so a case must not contain a single quote.
        for (const auto& v : c.values)
          params += "'safe.directory'='" + expand(v) + "' ";
        env.set("GIT_CONFIG_PARAMETERS", params);
        break;
      }
      case Source::Repository: {
        // Appends to the existing config to keep the repository valid. The caller has to put the
        // old text back, since r is shared by the cases.
        std::string own = sandbox.dir() / "r/.git/config";
        write_file(own, support::read_file(own) + safe);
        break;
      }
      case Source::Include:
        write_file(sandbox.dir() / "safe.inc", safe);
        write_file(global, "[include]\n path = " + sandbox.dir() / "safe.inc" + "\n");
        break;
      case Source::ConditionalInclude:
        write_file(sandbox.dir() / "safe.inc", safe);
        // A gitdir pattern ending in '/' covers everything below it, so r/.git would fit. The case
        // therefore turns on when the condition is considered, not on whether it could match.
        write_file(global, "[includeIf \"gitdir:" + sandbox.dir() / "r/" +
                               "\"]\n path = " + sandbox.dir() / "safe.inc" + "\n");
        break;
    }
    return env;
  }

  GitSandbox sandbox;
};

TEST_F(SafeDirectory, TrustAgreesWithGit) {
  // A last field of true or false fixes the answer by hand; where it is absent, the installed git
  // decides at run time.
  const SafeDirectoryCase cases[] = {
      {"no value", {}, "r"},
      {"*", {"*"}, "r"},
      {"the working tree", {"@S@/r"}, "r"},
      {"the working tree, from below", {"@S@/r"}, "r/sub"},
      {"the working tree, reached through a link", {"@S@/r"}, "link/r"},
      {"another directory", {"@S@/other"}, "r"},
      {"the parent", {"@S@"}, "r"},
      {"the Git directory of a working tree", {"@S@/r/.git"}, "r"},
      {"letter case differs", {"@S@/R"}, "r"},
      {"a relative path", {"r"}, "r"},
      {"an empty value resets", {"*", ""}, "r"},
      {"values after a reset count", {"", "@S@/r"}, "r"},
      {"an exact value before a reset", {"@S@/r", ""}, "r"},
      {"~", {"~/hr"}, "home/hr"},
      {"system file", {"@S@/r"}, "r", Source::System},
      {"GIT_CONFIG_COUNT", {"@S@/r"}, "r", Source::Count},
      {"GIT_CONFIG_PARAMETERS", {"@S@/r"}, "r", Source::Parameters},
      {"the repository's own file", {"*"}, "r", Source::Repository},
      {"a file included from the global file", {"*"}, "r", Source::Include},
      {"a conditional include does not apply yet", {"*"}, "r", Source::ConditionalInclude},
      {"a bare repository by its directory", {"@S@/b.git"}, "b.git"},
      {"a bare repository, from below", {"@S@/b.git"}, "b.git/refs"},
      {"a bare repository by its parent", {"@S@"}, "b.git"},
      {"inside .git the Git directory counts", {"@S@/r/.git"}, "r/.git"},
      {"inside .git the working tree does not", {"@S@/r"}, "r/.git"},
      // Rules of current Git that git 2.39 lacks: both sides normalised, "/*", ".".
      {"trailing slash", {"@S@/r/"}, "r", Source::Global, true},
      {"dot segments", {"@S@/./r/../r"}, "r", Source::Global, true},
      {"a value through a link", {"@L@/r"}, "r", Source::Global, true},
      {"everything below", {"@S@/*"}, "r", Source::Global, true},
      {"everything below, through a link", {"@L@/*"}, "r/sub", Source::Global, true},
      {"everything below, reset afterwards", {"@S@/*", ""}, "r", Source::Global, false},
      {"below the repository is not the repository", {"@S@/r/*"}, "r", Source::Global, false},
      {"below a missing directory", {"@S@/missing/*"}, "r", Source::Global, false},
      {"a '*' not after '/' is literal", {"@S@/r/sub*"}, "r", Source::Global, false},
      {"%(prefix)/", {"%(prefix)/..@S@/r"}, "r", Source::Global, true},
      {"dot at the top", {"."}, "r", Source::Global, true},
      {"dot below the top", {"."}, "r/sub", Source::Global, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The sandbox serves all cases, and those with a source such as System or Count do not
    // overwrite this file, so a value left by an earlier case would still grant trust.
    std::filesystem::remove(sandbox.home() + "/.gitconfig");
    std::string own = sandbox.dir() / "r/.git/config";
    // Must be read before place(), which may append to this file.
    std::string own_before = support::read_file(own);
    support::Env env = place(c);
    std::string cwd = sandbox.dir() / c.cwd;
    bool expected;
    // Tests whether an answer is present, not what it is: a stored false still enters this branch.
    if (c.current_git) {
      expected = *c.current_git;
    } else {
      support::RunOptions options;
      options.cwd = cwd;
      expected = support::run({"git", "rev-parse", "--git-dir"}, env, options).status == 0;
    }
    {
      // The block ends the borrowed environment and working directory before the next case starts.
      support::ScopedEnv scoped;
      scoped.adopt_git_env(env);
      support::ScopedCwd in(cwd);
      auto repo = git::Repository::discover(".");
      // Lack of trust is not an error: discover must succeed for a refused repository too, and the
      // difference shows in trust() alone.
      ASSERT_TRUE(repo.has_value()) << repo.error().render();
      EXPECT_EQ(repo->trust() == git::Trust::Full, expected);
    }
    write_file(own, own_before);
  }
}

// Not a vacuous agreement: git does refuse the repository without a value, and accepts it with
// one.
TEST_F(SafeDirectory, GitItselfRefusesAndAccepts) {
  support::RunOptions options;
  options.cwd = sandbox.dir() / "r";
  // Without this refusal the chown would have had no effect, and the other test could pass with
  // everything trusted.
  EXPECT_NE(support::run({"git", "rev-parse", "--git-dir"}, sandbox.env(), options).status, 0);
  write_file(sandbox.home() + "/.gitconfig", "[safe]\n directory = *\n");
  EXPECT_EQ(support::run({"git", "rev-parse", "--git-dir"}, sandbox.env(), options).status, 0);
}

}  // namespace
