// Repository discovery compared with `git rev-parse`, its failure messages, and trust.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "git/discover.hpp"
#include "git/repository.hpp"
#include "support.hpp"

namespace {

using support::chomp;
using support::GitSandbox;
using support::ScopedCwd;
using support::ScopedEnv;
using support::write_file;

// What git itself says about the repository around `cwd`.
struct GitView {
  std::string git_dir;
  std::string common_dir;
};

GitView git_view(GitSandbox& sandbox, const std::string& cwd) {
  return {chomp(sandbox.git(cwd, {"rev-parse", "--absolute-git-dir"})),
          chomp(sandbox.git(cwd, {"rev-parse", "--path-format=absolute", "--git-common-dir"}))};
}

git::Repository discover_in(GitSandbox& sandbox, const std::string& cwd) {
  ScopedEnv env;
  env.adopt_git_env(sandbox.env());
  ScopedCwd in(cwd);
  auto repo = git::Repository::discover(".");
  EXPECT_TRUE(repo.has_value()) << (repo ? "" : repo.error().render());
  if (!repo) std::abort();
  return std::move(*repo);
}

void expect_agrees_with_git(GitSandbox& sandbox, const std::string& cwd) {
  SCOPED_TRACE(cwd);
  GitView want = git_view(sandbox, cwd);
  git::Repository repo = discover_in(sandbox, cwd);
  EXPECT_EQ(repo.git_dir(), want.git_dir);
  EXPECT_EQ(repo.common_dir(), want.common_dir);
}

TEST(Discover, AgreesWithGitOnEveryLayout) {
  GitSandbox sandbox;
  std::string plain = sandbox.make_repo("plain");
  std::filesystem::create_directories(plain + "/a/b");
  expect_agrees_with_git(sandbox, plain);
  expect_agrees_with_git(sandbox, plain + "/a/b");
  expect_agrees_with_git(sandbox, plain + "/.git/refs");

  // `.git` files, relative and absolute, as submodules and moved repositories use them.
  std::string rel = sandbox.dir() / "rel";
  std::filesystem::create_directories(rel + "/sub");
  sandbox.git(sandbox.dir().path(), {"init", "-q", "--separate-git-dir", "store.git", "rel-init"});
  write_file(rel + "/.git", "gitdir: ../store.git\r\n\n");
  expect_agrees_with_git(sandbox, rel + "/sub");
  std::string abs = sandbox.dir() / "abs";
  write_file(abs + "/.git", "gitdir: " + (sandbox.dir() / "store.git") + "\n");
  expect_agrees_with_git(sandbox, abs);

  std::string bare = sandbox.dir() / "bare.git";
  sandbox.git(sandbox.dir().path(), {"init", "-q", "--bare", "bare.git"});
  expect_agrees_with_git(sandbox, bare);
  expect_agrees_with_git(sandbox, bare + "/refs");

  sandbox.git(plain, {"worktree", "add", "-q", "-b", "side", sandbox.dir() / "wt"});
  std::filesystem::create_directories(sandbox.dir() / "wt/deep");
  expect_agrees_with_git(sandbox, sandbox.dir() / "wt/deep");
}

TEST(Discover, RecordsTheWorkingTree) {
  GitSandbox sandbox;
  std::string plain = sandbox.make_repo("plain");
  std::filesystem::create_directories(plain + "/a");
  EXPECT_EQ(discover_in(sandbox, plain + "/a").work_dir(), plain);
  sandbox.git(sandbox.dir().path(), {"init", "-q", "--bare", "bare.git"});
  EXPECT_EQ(discover_in(sandbox, sandbox.dir() / "bare.git").work_dir(), std::nullopt);
}

TEST(Discover, StartDirectoryNamedDotGitIsTestedItself) {
  GitSandbox sandbox;
  std::string plain = sandbox.make_repo("plain");
  expect_agrees_with_git(sandbox, plain + "/.git");
  // With a repository at `.git/.git`, git (which appends `.git` first) would find that one; the
  // start directory itself wins for us.
  sandbox.make_repo("plain/.git/holder");
  std::filesystem::rename(plain + "/.git/holder/.git", plain + "/.git/.git");
  EXPECT_EQ(git_view(sandbox, plain + "/.git").git_dir, plain + "/.git/.git");
  EXPECT_EQ(discover_in(sandbox, plain + "/.git").git_dir(), plain + "/.git");
}

err::Error discover_error(const std::string& cwd, const std::string& start = ".") {
  ScopedCwd in(cwd);
  auto repo = git::Repository::discover(start);
  EXPECT_FALSE(repo.has_value()) << "found " << (repo ? repo->git_dir() : "");
  return repo ? err::Error("") : repo.error();
}

TEST(Discover, FailsWithExactMessages) {
  GitSandbox sandbox;
  ScopedEnv env;
  env.adopt_git_env(sandbox.env());
  // A directory with no repository above it: only meaningful when git agrees none is there.
  std::string empty = sandbox.dir() / "empty";
  std::filesystem::create_directories(empty);
  std::string none_found = sandbox.no_repository_message(empty);
  if (none_found.empty()) GTEST_SKIP() << "the temporary directory lies inside a repository";
  EXPECT_EQ(discover_error(empty).message().str(), none_found);
  EXPECT_EQ(discover_error(empty, "missing").message().str(),
            "Failed to access a directory, or path is not a directory: 'missing'");
  write_file(empty + "/file", "");
  EXPECT_EQ(discover_error(empty, "file").message().str(),
            "Failed to access a directory, or path is not a directory: 'file'");
}

TEST(Discover, RemovedWorkingDirectoryCannotBeObtained) {
  support::TempDir tmp;
  std::string gone = tmp / "gone";
  std::filesystem::create_directories(gone);
  ScopedCwd in(gone);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  auto repo = git::Repository::discover(".");
  ASSERT_FALSE(repo.has_value());
  EXPECT_EQ(repo.error().message().str(), "Could not obtain the current working directory");
}

// Deeper than PATH_MAX bytes (1024 on macOS, 4096 on Linux) the system gives no absolute path to
// search from; git fails there as well.
TEST(Discover, WorkingDirectoryLongerThanPathMaxCannotBeObtained) {
  GitSandbox sandbox;
  std::string repo = sandbox.make_repo("deep");
  ScopedCwd in(repo);
  const std::string segment(200, 'd');
  int depth = 0;
  for (size_t length = repo.size(); length <= PATH_MAX; length += segment.size() + 1, ++depth) {
    ASSERT_EQ(::mkdir(segment.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(segment.c_str()), 0);
  }
  EXPECT_NE(sandbox.try_git("", {"rev-parse", "--git-dir"}).status, 0);
  auto found = git::Repository::discover(".");
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error().message().str(), "Could not obtain the current working directory");
  // Paths this long cannot be removed by name: climb out one level at a time.
  for (; depth > 0; --depth)
    ASSERT_TRUE(::chdir("..") == 0 && ::rmdir(segment.c_str()) == 0);
}

// The Git and common directories of a linked worktree are real paths, however its `.git` file
// names them: relative, through a symbolic link, with "." and ".." on the way (discover.cpp looks
// at the names after the part it knows to be real, and asks for the real path at a link).
TEST(Discover, WorktreePathsAreRealAsGitMakesThem) {
  GitSandbox sandbox;
  std::string main_repo = sandbox.make_repo("main");
  std::string wt = sandbox.dir() / "wt";
  sandbox.git(main_repo, {"worktree", "add", "-q", "-b", "side", wt});
  std::filesystem::create_directories(wt + "/sub");
  std::filesystem::create_directory_symlink(main_repo, sandbox.dir() / "alias");
  std::filesystem::create_directory_symlink(main_repo + "/.git/worktrees", sandbox.dir() / "trees");
  for (const std::string& named : std::vector<std::string>{
           "../main/.git/worktrees/wt", "./../main/./.git//worktrees/wt/",
           sandbox.dir() / "alias/.git/worktrees/wt", sandbox.dir() / "trees/wt",
           "../alias/.git/worktrees/../worktrees/wt"}) {
    SCOPED_TRACE(named);
    write_file(wt + "/.git", "gitdir: " + named + "\n");
    expect_agrees_with_git(sandbox, wt);
    expect_agrees_with_git(sandbox, wt + "/sub");
  }
  // The worktree's `commondir` as git writes it ("../..") and otherwise.
  for (const std::string& common :
       std::vector<std::string>{"../../", sandbox.dir() / "alias/.git", "./../../."}) {
    SCOPED_TRACE(common);
    write_file(main_repo + "/.git/worktrees/wt/commondir", common + "\n");
    expect_agrees_with_git(sandbox, wt);
  }
}

// Far below the top, the search looks names up below a directory it holds open a few levels
// up (discover.cpp): what it finds is still what the whole paths name. Git agrees from every
// depth, through a bare repository and a `.git` file on the way.
TEST(Discover, AgreesWithGitFarBelowTheRepository) {
  GitSandbox sandbox;
  std::string plain = sandbox.make_repo("plain");
  std::string deep = plain;
  for (int i = 0; i < 40; ++i)
    deep += i % 2 ? "/d" : "/dir";
  std::filesystem::create_directories(deep);
  for (std::string dir = deep; dir.size() > plain.size(); dir.resize(dir.rfind('/')))
    expect_agrees_with_git(sandbox, dir);
  std::string bare = sandbox.dir() / "bare.git";
  sandbox.git(sandbox.dir().path(), {"init", "-q", "--bare", "bare.git"});
  std::filesystem::create_directories(bare + "/refs/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p");
  expect_agrees_with_git(sandbox, bare + "/refs/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p");
  write_file(plain + "/dir/d/dir/d/.git", "gitdir: " + (sandbox.dir() / "bare.git") + "\n");
  expect_agrees_with_git(sandbox, deep);
}

// A start reached through a symbolic link is searched up through the path as given, also when
// the names are looked up below a directory held open.
TEST(Discover, DeepStartThroughALinkIsSearchedAsWritten) {
  GitSandbox sandbox;
  std::string plain = sandbox.make_repo("plain");
  std::filesystem::create_directories(plain + "/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s");
  std::filesystem::create_directory_symlink(plain, sandbox.dir() / "link");
  std::string start = sandbox.dir() / "link/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s";
  ScopedEnv env;
  env.adopt_git_env(sandbox.env());
  auto repo = git::Repository::discover(start);
  ASSERT_TRUE(repo.has_value()) << repo.error().render();
  EXPECT_EQ(repo->git_dir(), sandbox.dir() / "link/.git");
}

// Where a directory's path leaves no room for `/.git` under PATH_MAX, its `.git` cannot be named
// and the search passes it by, as git's does; so it does when names are looked up below a
// directory held open, through which they could be reached.
TEST(Discover, GitEntryLongerThanPathMaxIsPassedBy) {
  GitSandbox sandbox;
  std::string outer = sandbox.make_repo("outer");
  std::string dir = outer;
  ScopedCwd in(outer);
  std::vector<std::string> made;
  while (dir.size() < PATH_MAX - 3) {
    const size_t room = PATH_MAX - 3 - dir.size() - 1;  // a name ending 3 bytes before PATH_MAX
    std::string name(std::min<size_t>(100, std::max<size_t>(room, 1)), 'd');
    ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(name.c_str()), 0);
    made.push_back(name);
    dir += "/" + name;
  }
  ASSERT_LT(dir.size(), size_t{PATH_MAX});
  ASSERT_GE(dir.size() + 5, size_t{PATH_MAX});        // "/.git" does not fit
  std::ofstream(".git") << "gitdir: /nonexistent\n";  // by a name relative to here
  expect_agrees_with_git(sandbox, dir);
  // Paths this long cannot be removed by name: climb out one level at a time.
  ASSERT_EQ(::unlink(".git"), 0);
  for (; !made.empty(); made.pop_back())
    ASSERT_TRUE(::chdir("..") == 0 && ::rmdir(made.back().c_str()) == 0);
}

TEST(Discover, BrokenGitFileStopsTheSearch) {
  GitSandbox sandbox;
  std::string outer = sandbox.make_repo("outer");
  struct Case {
    std::string content;
    std::string message;
  };
  std::string dir = outer + "/inner";
  std::vector<Case> cases{
      {"gitdir ../x\n", "Invalid gitfile format: '" + dir + "/.git'"},
      {"gitdir: \n\r\n", "No path in gitfile: '" + dir + "/.git'"},
      {"gitdir: ../nowhere\n",
       "Not a git repository: '" + dir + "/../nowhere' (named in '" + dir + "/.git')"},
  };
  for (const auto& c : cases) {
    write_file(dir + "/.git", c.content);
    // git refuses too, rather than finding the outer repository.
    EXPECT_NE(sandbox.try_git(dir, {"rev-parse", "--git-dir"}).status, 0) << c.content;
    ScopedEnv env;
    env.adopt_git_env(sandbox.env());
    EXPECT_EQ(discover_error(dir).message().str(), c.message);
  }
}

TEST(Discover, StopsAtTheDeviceBoundary) {
  struct stat shm {
  }, dev{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat("/dev", &dev) != 0 || shm.st_dev == dev.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second device at /dev/shm";
  ScopedEnv env;
  env.set("TMPDIR", "/dev/shm");
  support::TempDir tmp;
  std::filesystem::create_directories(tmp / "a/b");
  EXPECT_EQ(discover_error(tmp / "a/b").message().str(),
            "Could not find a git repository in '.' or in any of its parents within device "
            "limits below '/dev'");
}

TEST(Discover, TrustFollowsOwnership) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  GitSandbox sandbox;
  std::string repo = sandbox.make_repo("owned");
  EXPECT_EQ(discover_in(sandbox, repo).trust(), git::Trust::Full);
  std::filesystem::create_directories(repo + "/sub");
  ASSERT_EQ(support::run({"chown", "-R", "12345", repo}, sandbox.env()).status, 0);
  EXPECT_EQ(discover_in(sandbox, repo + "/sub").trust(), git::Trust::Reduced);
  sandbox.env().set("SUDO_UID", "12345");
  EXPECT_EQ(discover_in(sandbox, repo).trust(), git::Trust::Full);
  sandbox.env().set("SUDO_UID", "12345x");
  EXPECT_EQ(discover_in(sandbox, repo).trust(), git::Trust::Reduced);
  // 12345 + 2^32 and its negation would wrap around to 12345.
  for (const char* wraps : {"4294979641", "-4294954951"}) {
    sandbox.env().set("SUDO_UID", wraps);
    EXPECT_EQ(discover_in(sandbox, repo).trust(), git::Trust::Reduced) << wraps;
  }
  // Under sudo, root's own repository stays trusted as well as the invoking user's.
  std::string root_owned = sandbox.make_repo("root_owned");
  sandbox.env().set("SUDO_UID", "12345");
  EXPECT_EQ(discover_in(sandbox, root_owned).trust(), git::Trust::Full);
  sandbox.env().unset("SUDO_UID");
  // Only the `.git` directory handed over is enough to lose trust.
  std::string half = sandbox.make_repo("half");
  ASSERT_EQ(support::run({"chown", "12345", half + "/.git"}, sandbox.env()).status, 0);
  EXPECT_EQ(discover_in(sandbox, half).trust(), git::Trust::Reduced);
}

TEST(Discover, SudoUidMustBeAUserId) {
  const struct {
    const char* text;
    std::optional<uid_t> id;
  } cases[] = {
      {"0", 0u},          {"1001", 1001u},    {"4294967294", 4294967294u},
      {"4294967295", {}}, {"4294968297", {}}, {"18446744073709552617", {}},
      {"-1", {}},         {"+1001", {}},      {" 1001", {}},
      {"1001 ", {}},      {"", {}},           {"0x3e9", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(git::detail::parse_user_id(c.text), c.id) << c.text;
  EXPECT_EQ(git::detail::parse_user_id(nullptr), std::nullopt);
}

// Ownership is judged on every directory whose configuration is read, as it is in the end.
TEST(Discover, TrustCoversTheGitAndCommonDirectoriesBehindLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  GitSandbox sandbox;
  std::string theirs = sandbox.make_repo("theirs");
  ASSERT_EQ(support::run({"chown", "-R", "12345", theirs}, sandbox.env()).status, 0);
  // My work tree whose `.git` is my own symlink to their Git directory.
  std::string mine = sandbox.dir() / "mine";
  std::filesystem::create_directories(mine);
  std::filesystem::create_directory_symlink(theirs + "/.git", mine + "/.git");
  EXPECT_EQ(discover_in(sandbox, mine).trust(), git::Trust::Reduced);
  // My linked worktree (its own directory mine) whose common directory is theirs.
  std::string main_repo = sandbox.make_repo("main");
  sandbox.git(main_repo, {"worktree", "add", "-q", sandbox.dir() / "wt"});
  EXPECT_EQ(discover_in(sandbox, sandbox.dir() / "wt").trust(), git::Trust::Full);
  ASSERT_EQ(support::run({"chown", "12345", main_repo + "/.git"}, sandbox.env()).status, 0);
  ASSERT_EQ(support::run({"chown", "-R", "0", main_repo + "/.git/worktrees"}, sandbox.env()).status,
            0);
  EXPECT_EQ(discover_in(sandbox, sandbox.dir() / "wt").trust(), git::Trust::Reduced);
}

TEST(Discover, UnexaminablePathIsAnError) {
  auto trust = git::detail::ownership_trust({"/", "/nonexistent/quarvel/path"});
  ASSERT_FALSE(trust.has_value());
  EXPECT_EQ(trust.error().message().str(),
            "Could not determine trust level for path '/nonexistent/quarvel/path'.");
}

TEST(Discover, ConfigurationErrorIsReportedWithItsCause) {
  GitSandbox sandbox;
  std::string repo = sandbox.make_repo("repo");
  write_file(repo + "/.git/config", "[core]\n\tbare = false\n[broken\n");
  ScopedEnv env;
  env.adopt_git_env(sandbox.env());
  err::Error e = discover_error(repo);
  EXPECT_EQ(e.message().str(), "Failed to load the git configuration");
  ASSERT_EQ(e.causes().size(), 1u);
  EXPECT_EQ(e.causes()[0], "bad config line 3 in file " + repo + "/.git/config");
  EXPECT_NE(sandbox.try_git(repo, {"config", "--get", "core.bare"}).err.find("bad config line 3"),
            std::string::npos);
}

}  // namespace
