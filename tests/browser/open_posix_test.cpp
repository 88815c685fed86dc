// browser::open on systems other than Apple's: the BROWSER commands and the desktop's openers,
// started without a shell and not waited for. A recording script stands in for the browser; since
// the opener does not wait, the test polls (with a bound) for the file the script writes last.
#include "browser/browser.hpp"

#include <gtest/gtest.h>

#if !defined(__APPLE__)

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "support.hpp"

namespace {

using support::ScopedEnv;
using support::TempDir;

class OpenTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir / "bin");
    env.set("PATH", dir / "bin").unset("BROWSER").unset("WSL_DISTRO_NAME");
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

TEST_F(OpenTest, ShellMetacharactersArriveAsOneLiteralArgument) {
  make_recorder(dir / "rec");
  env.set("BROWSER", dir / "rec");
  const std::string address = "https://github.com/o/r;$(touch$IFS" + dir / "pwned" + ")|cat&&'x'*!";
  ASSERT_TRUE(browser::open(address).has_value());
  EXPECT_EQ(recorded_args(), (std::vector<std::string>{dir / "rec", address}));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

// Which opener starts, given the programs on PATH, BROWSER and whether this is WSL. Each case
// runs in a fresh PATH holding exactly its fake programs (recorders, or files that cannot be
// executed); the first to start writes its arguments.
TEST_F(OpenTest, TheFirstOpenerThatStartsGetsTheAddress) {
  constexpr const char* ADDRESS = "https://github.com/o/r";
  constexpr const char* UNIX_OPENERS =
      "xdg-open, gio, sensible-browser, x-www-browser, www-browser";
  const std::string wsl_interop = "/proc/sys/fs/binfmt_misc/WSLInterop";
  const bool on_wsl =
      std::filesystem::exists(wsl_interop) || std::filesystem::exists(wsl_interop + "-late");
  const struct Case {
    std::vector<std::string> programs;  // fakes on PATH; a leading '!' makes one not executable
    std::optional<std::string> browser;
    std::optional<std::string> wsl_distro;
    std::string address;
    std::vector<std::string> started;  // the started fake's name and arguments; empty: an error
    std::string error;
  } cases[] = {
      {{"xdg-open", "gio", "sensible-browser", "x-www-browser", "www-browser"},
       std::nullopt,
       std::nullopt,
       ADDRESS,
       {"xdg-open", ADDRESS},
       ""},
      {{"gio", "sensible-browser", "www-browser"},
       "",
       std::nullopt,
       ADDRESS,
       {"gio", "open", ADDRESS},
       ""},
      {{"sensible-browser", "x-www-browser", "www-browser"},
       "no-such-browser",
       std::nullopt,
       ADDRESS,
       {"sensible-browser", ADDRESS},
       ""},
      {{"x-www-browser", "www-browser"},
       std::nullopt,
       std::nullopt,
       ADDRESS,
       {"x-www-browser", ADDRESS},
       ""},
      {{"www-browser"}, std::nullopt, std::nullopt, ADDRESS, {"www-browser", ADDRESS}, ""},
      // An opener that exists but cannot be executed is passed over like a missing one.
      {{"!xdg-open", "gio"}, std::nullopt, std::nullopt, ADDRESS, {"gio", "open", ADDRESS}, ""},
      // BROWSER comes before every opener.
      {{"xdg-open", "mybrowser"},
       "mybrowser --new-tab",
       std::nullopt,
       ADDRESS,
       {"mybrowser", "--new-tab", ADDRESS},
       ""},
      // Off WSL the Windows openers are not used; an empty WSL_DISTRO_NAME is not WSL.
      {{"wslview", "explorer.exe", "www-browser"},
       std::nullopt,
       std::nullopt,
       ADDRESS,
       {"www-browser", ADDRESS},
       ""},
      {{"wslview", "explorer.exe", "www-browser"},
       std::nullopt,
       "",
       ADDRESS,
       {"www-browser", ADDRESS},
       ""},
      // Under WSL: wslview, then explorer.exe, then the Linux openers.
      {{"wslview", "explorer.exe", "xdg-open"},
       std::nullopt,
       "Debian",
       ADDRESS,
       {"wslview", ADDRESS},
       ""},
      {{"explorer.exe", "xdg-open"},
       std::nullopt,
       "Debian",
       ADDRESS,
       {"explorer.exe", ADDRESS},
       ""},
      {{"xdg-open"}, std::nullopt, "Debian", ADDRESS, {"xdg-open", ADDRESS}, ""},
      {{"mybrowser", "wslview"}, "mybrowser", "Debian", ADDRESS, {"mybrowser", ADDRESS}, ""},
      // A comma would reach explorer.exe as a separator of its own switches.
      {{"explorer.exe", "xdg-open"},
       std::nullopt,
       "Debian",
       "https://github.com/o/a,b",
       {"xdg-open", "https://github.com/o/a,b"},
       ""},
      // Nothing starts: one line naming everything tried.
      {{},
       std::nullopt,
       std::nullopt,
       ADDRESS,
       {},
       std::string("failed to start browser: no program found (tried ") + UNIX_OPENERS +
           "; set BROWSER to a browser command)"},
      {{},
       "no-such-browser:/no/such/path %s:xdg-open",
       std::nullopt,
       ADDRESS,
       {},
       std::string("failed to start browser: no program found (tried no-such-browser, "
                   "/no/such/path, ") +
           UNIX_OPENERS + "; set BROWSER to a browser command)"},
      {{},
       std::nullopt,
       "Debian",
       ADDRESS,
       {},
       std::string("failed to start browser: no program found (tried wslview, explorer.exe, ") +
           UNIX_OPENERS + "; set BROWSER to a browser command)"},
      // A program that exists and fails is named with its error.
      {{"!www-browser"},
       std::nullopt,
       std::nullopt,
       ADDRESS,
       {},
       "failed to start browser: www-browser: Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    const std::string label = "programs " + testing::PrintToString(c.programs) + " BROWSER " +
                              c.browser.value_or("(unset)") + " WSL_DISTRO_NAME " +
                              c.wsl_distro.value_or("(unset)");
    if (on_wsl && c.wsl_distro.value_or("").empty()) {
      std::cout << "skipped on WSL: " << label << "\n";
      continue;
    }
    std::filesystem::remove_all(dir / "bin");
    std::filesystem::create_directory(dir / "bin");
    std::filesystem::remove(dir / "args");
    for (const std::string& program : c.programs) {
      if (program.starts_with("!")) {
        support::write_file(dir / "bin/" + program.substr(1), "#!/bin/sh\n");
      } else {
        make_recorder(dir / "bin/" + program);
      }
    }
    c.browser ? env.set("BROWSER", *c.browser) : env.unset("BROWSER");
    c.wsl_distro ? env.set("WSL_DISTRO_NAME", *c.wsl_distro) : env.unset("WSL_DISTRO_NAME");

    auto result = browser::open(c.address);
    if (c.started.empty()) {
      ASSERT_FALSE(result.has_value()) << label;
      EXPECT_EQ(result.error().message().str(), c.error) << label;
      continue;
    }
    ASSERT_TRUE(result.has_value()) << label << ": " << result.error().message().str();
    std::vector<std::string> expected = c.started;
    expected.front() = dir / "bin/" + expected.front();
    EXPECT_EQ(recorded_args(), expected) << label;
  }
}

TEST_F(OpenTest, AProgramThatCannotBeExecutedIsAnError) {
  support::write_file(dir / "not-executable", "#!/bin/sh\n");
  env.set("BROWSER", dir / "not-executable");
  auto result = browser::open("https://github.com/o/r");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message().str(), "failed to start browser: " + dir / "not-executable" +
                                                ": Permission denied (os error 13)");
}

TEST_F(OpenTest, AnAddressThatIsNoUrlStartsNothing) {
  make_recorder(dir / "rec");
  env.set("BROWSER", dir / "rec");
  auto result = browser::open("--help");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message().str(), "invalid URL: relative URL without a base");
}

}  // namespace

#endif
