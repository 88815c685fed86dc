// The repository format checks made when a repository is opened: which versions and extensions
// are refused, with Git's wording, and that Git itself refuses the same repositories.
#include <gtest/gtest.h>

#include <string>

#include "git/config/repository_config.hpp"
#include "git/repository.hpp"
#include "reftable_fixtures.hpp"
#include "support.hpp"

namespace {

struct FormatCase {
  // The text goes after what the file already holds, and Git takes the last value of a
  // single-valued key, so a case sets its own repositoryformatversion without removing the first
  // one.
  const char* config;   // appended to the repository's own config
  // Compared in full, so a change of wording fails too. "{config}" stands for the path of the
  // config file, which is not known until the sandbox exists.
  const char* message;  // empty when the repository is accepted
  // Which Git can judge the case: the system's (any version) or only one that knows
  // extensions.refStorage and the newer extensions (2.45 and later).
  bool any_git;
};

// Key names come back in lower case while values keep their spelling: "refStorage = Files" is
// reported as 'extensions.refstorage': 'Files'. "1k" is read with its unit, 1 * 1024, hence "found
// 1024". At version 0 the unknown frobnicate is accepted, yet objectFormat and refStorage are
// refused there even with valid values.
const FormatCase CASES[] = {
    {"[core]\n\trepositoryformatversion = 1\n", "", true},
    {"[core]\n\trepositoryformatversion = 2\n", "Expected git repo version <= 1, found 2", true},
    {"[core]\n\trepositoryformatversion = 1k\n", "Expected git repo version <= 1, found 1024",
     true},
    {"[core]\n\trepositoryformatversion = one\n",
     "Bad numeric config value 'one' for 'core.repositoryformatversion' in file {config}: "
     "invalid unit",
     true},
    {"[core]\n\trepositoryformatversion = 1\n[extensions]\n\tfrobnicate = yes\n",
     "Unknown repository extension found: frobnicate", true},
    {"[core]\n\trepositoryformatversion = 1\n[extensions]\n\tfoo = 1\n\tBar = 2\n",
     "Unknown repository extensions found: foo, bar", true},
    {"[core]\n\trepositoryformatversion = 0\n[extensions]\n\tfrobnicate = yes\n", "", true},
    {"[core]\n\trepositoryformatversion = 1\n[extensions]\n\tnoop = x\n\tnoop-v1\n"
     "\tpreciousObjects = true\n\tpartialClone = origin\n\tworktreeConfig = false\n",
     "", true},
    {"[core]\n\trepositoryformatversion = 0\n[extensions]\n\tobjectFormat = sha1\n",
     "Repo version is 0, but v1-only extension found: objectformat", true},
    {"[core]\n\trepositoryformatversion = 1\n[extensions]\n\tobjectFormat = sha3\n",
     "Invalid value for 'extensions.objectformat': 'sha3'", true},
    {"[core]\n\trepositoryformatversion = 1\n[extensions]\n\tobjectFormat\n",
     "Missing value for 'extensions.objectformat'", true},
    {"[core]\n\trepositoryformatversion = 1\n[extensions]\n\tpartialClone\n",
     "Missing value for 'extensions.partialclone'", true},
    {"[core]\n\trepositoryformatversion = 1\n[extensions]\n\tpreciousObjects = maybe\n",
     "Bad boolean config value 'maybe' for 'extensions.preciousobjects'", true},
    {"[core]\n\trepositoryformatversion = 1\n[extensions]\n\trefStorage = files\n", "", false},
    {"[core]\n\trepositoryformatversion = 1\n[extensions]\n\trefStorage = reftable\n", "", false},
    {"[core]\n\trepositoryformatversion = 1\n[extensions]\n\trefStorage = Files\n",
     "Invalid value for 'extensions.refstorage': 'Files'", false},
    {"[core]\n\trepositoryformatversion = 0\n[extensions]\n\trefStorage = files\n",
     "Repo version is 0, but v1-only extension found: refstorage", false},
    {"[core]\n\trepositoryformatversion = 0\n[extensions]\n\tobjectFormat = sha1\n"
     "\trefStorage = files\n",
     "Repo version is 0, but v1-only extensions found: objectformat, refstorage", false},
};

std::string with_config(std::string message, const std::string& config) {
  // The 8 below is the length of "{config}". A message without the mark, the empty one included,
  // comes back unchanged; with /s/repo/.git/config, "in file {config}: " becomes "in file
  // /s/repo/.git/config: ".
  size_t at = message.find("{config}");
  if (at != std::string::npos) message.replace(at, 8, config);
  return message;
}

TEST(RepositoryFormat, RefusedAsGitRefusesItWithGitsWording) {
  const std::string reftable_git = support::reftable_git();
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.config);
    // Each case gets a new sandbox, since its text is appended and would otherwise pile up on that
    // of earlier cases.
    support::GitSandbox sb;
    std::string repo = sb.make_repo("repo");
    std::string config = repo + "/.git/config";
    support::write_file(config, support::read_file(config) + c.config);
    std::string expected = with_config(c.message, config);

    // The check is made twice, by reading the format alone and by opening the repository, so that
    // discover is seen to pass the same error on. Success maps to "", which is what an accepted
    // case expects.
    auto format = git::read_repository_format(repo + "/.git");
    EXPECT_EQ(format ? "" : format.error().message().str(), expected);
    support::ScopedEnv env;
    env.adopt_git_env(sb.env());
    auto opened = git::Repository::discover(repo);
    EXPECT_EQ(opened ? "" : opened.error().message().str(), expected);

    std::string git = c.any_git ? "git" : reftable_git;
    // With no suitable Git the comparison is left out, but the reader's own checks above have
    // already run.
    if (git.empty()) continue;
    support::RunOptions at;
    at.cwd = repo;
    auto r = support::run({git, "rev-parse", "--git-dir"}, sb.env(), at);
    // Git is asked just whether it refuses, through its exit status; its text is not compared here
    // but shown when the two disagree.
    EXPECT_EQ(r.status != 0, !expected.empty()) << r.err;
  }
}

TEST(RepositoryFormat, ReadsWhatTheExtensionsSay) {
  auto f = git::parse_repository_format(
      "[core]\n\trepositoryformatversion = 1\n[extensions]\n\trefStorage = reftable\n"
      "\tobjectFormat = sha256\n",
      "config");
  ASSERT_TRUE(f.has_value()) << f.error().message().str();
  EXPECT_EQ(f->version, 1);
  EXPECT_EQ(f->ref_storage, "reftable");
  EXPECT_EQ(f->object_format, "sha256");
  // Git takes an explicit -1 for "no version" and then ignores every extension.
  auto none = git::parse_repository_format(
      "[core]\n\trepositoryformatversion = -1\n[extensions]\n\trefStorage = reftable\n", "config");
  ASSERT_TRUE(none.has_value());
  // The -1 is not passed on: callers see version 0, and the reftable setting in the text leaves no
  // trace in the result.
  EXPECT_EQ(none->version, 0);
  EXPECT_FALSE(none->ref_storage.has_value());
  // A damaged file fails as loading the configuration would.
  auto broken = git::parse_repository_format("[core\n", "config");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message().str(), "Failed to load the git configuration");
}

}  // namespace
