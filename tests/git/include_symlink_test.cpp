// `includeIf "gitdir:"` where the repository is reached through symbolic links, compared with
// `git config`: Git matches the pattern against the real path of the Git directory, then
// against the path as it holds it, made absolute with the shell's PWD when that names the
// current directory.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/repository.hpp"
#include "support.hpp"

namespace {

using support::GitSandbox;
using support::write_file;

struct Place {
  std::string cwd;  // relative to the sandbox, as a shell would hold it (through links)
  bool pwd = true;  // whether PWD names it (else PWD names another directory)
};

class IncludeThroughSymlinks : public ::testing::Test {
 protected:
  void SetUp() override {
    // real/wt: a working tree; real/wt2/.git: a link to real/store.git; real/bare.git;
    // link -> real.
    std::string real = sandbox.dir() / "real";
    std::filesystem::create_directories(real);
    sandbox.make_repo("real/wt", false);
    std::filesystem::create_directories(real + "/wt/sub");
    sandbox.git(real, {"init", "-q", "--bare", "store.git"});
    sandbox.git(real, {"init", "-q", "--bare", "bare.git"});
    std::filesystem::create_directories(real + "/wt2/sub");
    std::filesystem::create_directory_symlink(real + "/store.git", real + "/wt2/.git");
    sandbox.git(real + "/wt2", {"config", "core.bare", "false"});
    std::filesystem::create_directory_symlink(real, sandbox.dir() / "link");
  }

  // The global file includes seen.p<i> for the i-th pattern that holds.
  void write_patterns(const std::vector<std::string>& patterns) {
    std::string global;
    for (size_t i = 0; i < patterns.size(); ++i) {
      std::string inc = sandbox.dir() / ("inc" + std::to_string(i));
      write_file(inc, "[seen]\n p" + std::to_string(i) + " = yes\n");
      global += "[includeIf \"" + patterns[i] + "\"]\n path = " + inc + "\n";
    }
    write_file(sandbox.home() + "/.gitconfig", global);
  }

  support::Env env_at(const Place& place) {
    support::Env env = sandbox.env();
    env.set("PWD", place.pwd ? sandbox.dir() / place.cwd : sandbox.dir().path());
    return env;
  }

  std::string git_says(const Place& place) {
    support::RunOptions options;
    options.cwd = sandbox.dir() / place.cwd;
    return support::run({"git", "config", "--get-regexp", "^seen\\."}, env_at(place), options).out;
  }

  std::string reader_says(const Place& place, size_t count) {
    support::Env env = env_at(place);
    support::ScopedEnv scoped;
    scoped.adopt_git_env(env);
    scoped.set("PWD", env.vars["PWD"]);
    support::ScopedCwd in(sandbox.dir() / place.cwd);
    auto repo = git::Repository::discover(".");
    EXPECT_TRUE(repo.has_value()) << repo.error().render();
    if (!repo) return "";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
      std::string key = std::string("p").append(std::to_string(i));
      if (repo->config().get("seen", std::nullopt, key))
        out.append("seen.").append(key).append(" yes\n");
    }
    return out;
  }

  GitSandbox sandbox;
};

TEST_F(IncludeThroughSymlinks, AgreesWithGitConfig) {
  const std::string S = sandbox.dir().path();
  const std::vector<std::string> patterns = {
      "gitdir:" + S + "/link/wt/",
      "gitdir:" + S + "/link/wt/.git",
      "gitdir:" + S + "/real/wt/",
      "gitdir:" + S + "/real/wt/.git",
      "gitdir:" + S + "/real/wt2/",
      "gitdir:" + S + "/real/wt2/.git",
      "gitdir:" + S + "/link/wt2/.git",
      "gitdir:" + S + "/real/store.git",
      "gitdir:" + S + "/link/store.git/",
      "gitdir:" + S + "/link/bare.git/",
      "gitdir:" + S + "/link/bare.git",
      "gitdir:" + S + "/real/bare.git/",
      "gitdir:" + S + "/real/bare.git",
      "gitdir:" + S + "/link/wt/.git/",
      "gitdir:wt/",
      "gitdir:link/wt/",
      "gitdir/i:" + S + "/LINK/WT/",
      "gitdir/i:" + S + "/Link/Bare.git/",
  };
  write_patterns(patterns);
  const Place places[] = {
      {"link/wt"},       {"link/wt", false},    {"link/wt/sub"},        {"real/wt"},
      {"link/wt2"},      {"real/wt2"},          {"link/wt2/sub"},       {"real/wt2", false},
      {"link/bare.git"}, {"real/bare.git"},     {"link/bare.git/refs"}, {"link/wt/.git"},
      {"real/wt/.git"},  {"link/wt/.git/refs"},
  };
  bool any = false;
  for (const auto& place : places) {
    SCOPED_TRACE(place.cwd + (place.pwd ? "" : " (PWD elsewhere)"));
    std::string want = git_says(place);
    any = any || !want.empty();
    EXPECT_EQ(reader_says(place, patterns.size()), want);
  }
  EXPECT_TRUE(any);  // the patterns did include files
}

}  // namespace
