// browser::open on systems other than Apple's: the BROWSER commands and xdg-open, started
// without a shell and not waited for. A recording script stands in for the browser; since the
// opener does not wait, the test polls (with a bound) for the file the script writes last.
#include "browser/browser.hpp"

#include <gtest/gtest.h>

#if !defined(__APPLE__)

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "support.hpp"

namespace {

using support::ScopedEnv;
using support::TempDir;

constexpr const char* NO_PROGRAM =
    "failed to start browser: no program found (set BROWSER or install xdg-open)";

class OpenTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir / "bin");
    env.set("PATH", dir / "bin").unset("BROWSER");
  }

  // Writes an executable script at `path` that records its arguments (one per line, after its
  // own name), what its standard input is, and its ignored-signal mask.
  void make_recorder(const std::string& path) {
    support::write_file(path,
                        "#!/bin/sh\n"
                        "PATH=/usr/bin:/bin\n"
                        "out='" +
                            dir.path() +
                            "'\n"
                            "readlink /proc/self/fd/0 > \"$out/stdin\"\n"
                            "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > \"$out/sigign\"\n"
                            "printf '%s\\n' \"$0\" \"$@\" > \"$out/args.tmp\"\n"
                            "mv \"$out/args.tmp\" \"$out/args\"\n");
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }

  // The recorded argument vector, once the script has finished writing it.
  std::vector<std::string> recorded_args() {
    const std::string path = dir / "args";
    for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "the browser command never ran";
      return {};
    }
    std::vector<std::string> lines;
    std::istringstream in(support::read_file(path));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  TempDir dir;
  ScopedEnv env;
};

// Replaces descriptor 0 with a pipe and SIGPIPE's action with "ignore" (as the tool has it)
// for the life of the object.
class InheritedState {
 public:
  InheritedState() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    saved_stdin_ = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    write_end_ = fds[1];
    old_pipe_ = ::signal(SIGPIPE, SIG_IGN);
  }
  ~InheritedState() {
    ::signal(SIGPIPE, old_pipe_);
    ::dup2(saved_stdin_, 0);
    ::close(saved_stdin_);
    ::close(write_end_);
  }

 private:
  int saved_stdin_;
  int write_end_;
  sighandler_t old_pipe_;
};

TEST_F(OpenTest, StartsTheBrowserCommandWithTheAddressAppended) {
  make_recorder(dir / "rec");
  env.set("BROWSER", dir / "rec");
  {
    InheritedState state;
    ASSERT_TRUE(browser::open("HTTPS://GitHub.com/o/r").has_value());
  }
  EXPECT_EQ(recorded_args(), (std::vector<std::string>{dir / "rec", "https://github.com/o/r"}));
  // The child reads nothing of ours and gets SIGPIPE's default action back.
  EXPECT_EQ(support::chomp(support::read_file(dir / "stdin")), "/dev/null");
  const unsigned long ignored =
      std::stoul(support::chomp(support::read_file(dir / "sigign")), nullptr, 16);
  EXPECT_EQ(ignored & (1ul << (SIGPIPE - 1)), 0u);
}

TEST_F(OpenTest, SubstitutesTheAddressForPercentS) {
  make_recorder(dir / "rec");
  env.set("BROWSER", dir / "rec --new-tab=%s 100%% %%s");
  ASSERT_TRUE(browser::open("https://github.com/o/r").has_value());
  EXPECT_EQ(recorded_args(), (std::vector<std::string>{
                                 dir / "rec", "--new-tab=https://github.com/o/r", "100%", "%s"}));
}

TEST_F(OpenTest, TriesEachCommandUntilOneStarts) {
  make_recorder(dir / "rec");
  support::write_file(dir / "not-executable", "#!/bin/sh\n");
  env.set("BROWSER",
          dir / "missing %s::" + dir / "not-executable:no-such-browser:" + dir / "rec --second");
  ASSERT_TRUE(browser::open("https://github.com/o/r").has_value());
  EXPECT_EQ(recorded_args(),
            (std::vector<std::string>{dir / "rec", "--second", "https://github.com/o/r"}));
}

TEST_F(OpenTest, FallsBackToXdgOpenOnPath) {
  make_recorder(dir / "bin/xdg-open");
  for (const char* variable : {"", "no-such-browser"}) {
    std::filesystem::remove(dir / "args");
    env.set("BROWSER", variable);
    ASSERT_TRUE(browser::open("https://github.com/o/r").has_value()) << variable;
    EXPECT_EQ(recorded_args(),
              (std::vector<std::string>{dir / "bin/xdg-open", "https://github.com/o/r"}));
  }
}

TEST_F(OpenTest, ShellMetacharactersArriveAsOneLiteralArgument) {
  make_recorder(dir / "rec");
  env.set("BROWSER", dir / "rec");
  const std::string address = "https://github.com/o/r;$(touch$IFS" + dir / "pwned" + ")|cat&&'x'*!";
  ASSERT_TRUE(browser::open(address).has_value());
  EXPECT_EQ(recorded_args(), (std::vector<std::string>{dir / "rec", address}));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST_F(OpenTest, NoProgramToStartIsAnError) {
  for (const char* variable : {"", "no-such-browser:/no/such/path %s"}) {
    env.set("BROWSER", variable);
    auto result = browser::open("https://github.com/o/r");
    ASSERT_FALSE(result.has_value()) << variable;
    EXPECT_EQ(result.error().message(), NO_PROGRAM);
  }
  env.unset("BROWSER");
  auto result = browser::open("https://github.com/o/r");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), NO_PROGRAM);
}

TEST_F(OpenTest, AProgramThatCannotBeExecutedIsAnError) {
  support::write_file(dir / "not-executable", "#!/bin/sh\n");
  env.set("BROWSER", dir / "not-executable");
  auto result = browser::open("https://github.com/o/r");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "failed to start browser: " + dir / "not-executable" +
                                          ": Permission denied (os error 13)");
}

TEST_F(OpenTest, AnAddressThatIsNoUrlStartsNothing) {
  make_recorder(dir / "rec");
  env.set("BROWSER", dir / "rec");
  auto result = browser::open("--help");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "invalid URL: relative URL without a base");
}

}  // namespace

#endif
