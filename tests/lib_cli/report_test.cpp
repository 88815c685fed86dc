/*
 * Checks how an error is reported: its backtrace is condensed to frames of the program's own
 * sources, and the process exits with status 1. The condensing is tested first on hand-written
 * renderings, then on errors really raised by looking for a repository in a directory outside any.
 * The exit tests run in child processes, where the message is an error record and the details
 * follow as a debug record when DEBUG is set. Builds without a stack-trace backend skip the real
 * captures or expect the full rendering instead.
 */
#include <gtest/gtest.h>

#include "child_process.hpp"
#include "error/backtrace.hpp"
#include "lib_cli/lib.hpp"
#include "lib_cli/src/lib/report.hpp"

namespace {

using child::DIM;
using child::RED;
using child::RESET;

// The text after the first header line is taken two lines at a time, and a pair is kept if its
// second line contains "./src/". Nothing checks that a pair really is a name and its location.
// Kept lines lose frame number and outer spaces and get an indent of two and four; a first line
// without a frame number keeps its own indent after the two spaces.
TEST(CondenseBacktrace, KeepsThePairsWhoseSecondLineIsInOurSources) {
  struct Case {
    const char* name;
    std::string rendering;
    std::string condensed;
  };
  // Ends with the header's line feed, so a case only appends frames. With none appended the result
  // is empty: once the header is found, message and causes are dropped too.
  const std::string head = "Remote URL is not GitHub\n\nCaused by:\n    x\n\nStack backtrace:\n";
  // In the shifted case the pairs are (frame 0, frame 1), (location of f, frame 2), (location of
  // g, frame 3) and (frame 4, location of k). Only the last has "./src/" in its second line, so f
  // and g are lost although they are ours. Where the header also stands in the message, five lines
  // follow the first one: two pairs without the marker, and the location left without a partner.
  const Case cases[] = {
      {"no backtrace: the rendering unchanged", "top\n\nCaused by:\n    0: a\n    1: b \n",
       "top\n\nCaused by:\n    0: a\n    1: b \n"},
      {"header not followed by a line feed", "top\n\nStack backtrace:", "top\n\nStack backtrace:"},
      {"no frames", head, ""},
      {"frames of our sources only",
       head + "   0: lib_cli::GitHubRepo::discover()\n"
              "             at ./src/lib_cli/src/lib.cpp:10:5\n"
              "   1: std::function<void ()>::operator()() const\n"
              "             at /usr/include/c++/12/bits/std_function.h:591\n"
              "  12: main\n"
              "             at ./src/quarvel/src/main.cpp:4\n"
              "  13: __libc_start_main_impl\n"
              "             at ../csu/libc-start.c:360\n",
       "  lib_cli::GitHubRepo::discover()\n"
       "    at ./src/lib_cli/src/lib.cpp:10:5\n"
       "  main\n"
       "    at ./src/quarvel/src/main.cpp:4"},
      {"nothing of ours", head + "   0: f\n             at /usr/include/x.h:1\n   1: _start\n", ""},
      {"carriage returns before line feeds", head + "   0: f\r\n             at ./src/a.cpp:1\r\n",
       "  f\n    at ./src/a.cpp:1"},
      {"a frame without location shifts the pairs until another restores them",
       head + "   0: <unknown>\n"
              "   1: f()\n"
              "             at ./src/f.cpp:1\n"
              "   2: g()\n"
              "             at ./src/g.cpp:2\n"
              "   3: h\n"
              "   4: k()\n"
              "             at ./src/k.cpp:4\n",
       "  k()\n    at ./src/k.cpp:4"},
      {"inlined symbols pair up too and keep their indentation",
       head + "   0: inner\n"
              "             at ./src/a.cpp:1\n"
              "      outer\n"
              "             at ./src/b.cpp:2\n",
       "  inner\n    at ./src/a.cpp:1\n        outer\n    at ./src/b.cpp:2"},
      {"a last line without partner is ignored",
       head + "   0: f\n             at ./src/a.cpp:1\n   1: lonely ./src/\n",
       "  f\n    at ./src/a.cpp:1"},
      {"the marker anywhere in the second line",
       head + "   0: f\n             at /build/./src/a.cpp:1\n",
       "  f\n    at /build/./src/a.cpp:1"},
      {"only the second line is tested", head + "   0: f ./src/\n             at /usr/x.h:1\n", ""},
      {"frame numbers in any script, Unicode spaces around them",
       head + "\u3000\u0661\u0662:\u00a0f\n\u2003 at ./src/a.cpp:1\n", "  f\n    at ./src/a.cpp:1"},
      {"a line that does not start with a frame number stays as it is",
       head + "x12: f\n             at ./src/a.cpp:1\n"
              "  12 : g\n             at ./src/b.cpp:2\n"
              "  12\n             at ./src/c.cpp:3\n",
       "  x12: f\n    at ./src/a.cpp:1\n    12 : g\n    at ./src/b.cpp:2\n    12\n    at "
       "./src/c.cpp:3"},
      {"the first header counts, even inside the message",
       "Stack backtrace:\n in the message\n\nStack backtrace:\n   0: f\n"
       "             at ./src/a.cpp:1\n",
       ""},
      {"trailing Unicode white space removed",
       head + "   0: f\n             at ./src/a.cpp:1 \u3000\n", "  f\n    at ./src/a.cpp:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lib_cli::condense_backtrace(c.rendering), c.condensed);
  }
}

// With capture off the rendering has no backtrace header, so the condensing returns it unchanged.
// The context added last is the top message; the earlier ones become numbered causes.
TEST(FilteredBacktrace, WithoutCaptureIsTheFullRendering) {
  support::ScopedEnv env;
  env.set(err::BACKTRACE_ENV, "0");
  err::Error error = err::Error("b").context("a").context("top");
  EXPECT_EQ(lib_cli::filtered_backtrace(error), "top\n\nCaused by:\n    0: a\n    1: b");
}

// Checks that `condensed` is made of condensed frames of our own sources only, and returns the
// number of frames. A frame's name line is two spaces and the name; the further symbols of a
// frame (functions the compiler inlined into it) keep their rendered line, six spaces and the
// name, after the two spaces.
size_t expect_condensed_frames(const std::string& condensed) {
  std::vector<std::string> lines;
  std::stringstream stream(condensed);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  // Each frame gives a name line and a location line, so an odd count means a broken pair.
  EXPECT_EQ(lines.size() % 2, 0u) << condensed;
  // The bound leaves out a last line without partner, since the check above reports an odd count
  // but does not stop the function.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    // Exactly two spaces: a third would mean that the indent of the rendering was left in.
    const bool frame = lines[i].starts_with("  ") && !lines[i].starts_with("   ");
    // Exactly eight spaces, the two added and the six of the rendered line.
    const bool inlined = lines[i].starts_with("        ") && !lines[i].starts_with("         ");
    EXPECT_TRUE(frame || inlined) << lines[i];
    EXPECT_TRUE(lines[i + 1].starts_with("    at ")) << lines[i + 1];
    EXPECT_NE(lines[i + 1].find("./src/"), std::string::npos) << lines[i + 1];
  }
  return lines.size() / 2;
}

TEST(FilteredBacktrace, OnARealCaptureKeepsOurFramesOnly) {
  if (!err::backtrace_supported()) GTEST_SKIP() << "built without a stack-trace backend";
  support::TempDir outside;  // not inside any repository
  support::ScopedCwd cwd(outside.path());
  support::ScopedEnv env;
  env.set(err::BACKTRACE_ENV, "1");
  // Fails because the working directory is in no repository, which gives an error raised in our
  // own sources with a real capture.
  auto repo = lib_cli::GitHubRepo::discover();
  ASSERT_FALSE(repo.has_value());
  const err::Error& error = repo.error();
  ASSERT_NE(error.backtrace(), nullptr);
  std::string full = error.render();
  std::string condensed = lib_cli::filtered_backtrace(error);

  // Checks the form only; an empty text passes as zero frames, so the branches below decide
  // whether frames must be there.
  expect_condensed_frames(condensed);
  EXPECT_EQ(condensed.find("testing::"), std::string::npos) << condensed;
  EXPECT_EQ(condensed.find("./tests/"), std::string::npos) << condensed;
  // Only in builds with line information can our frames be told apart by their location. (The
  // line information of this test's own frame is not to be relied on: libbacktrace finds no
  // line for some functions of a unity-built test file.)
  if (full.find("at ./src/lib_cli/src/lib/github.cpp:") != std::string::npos) {
    EXPECT_NE(condensed.find("  lib_cli::GitHubRepo::discover()\n    at ./src/lib_cli/src/"),
              std::string::npos)
        << full;
  } else {
    // Without such a location no pair is expected to hold "./src/", so the result is empty
    // although a backtrace was captured.
    EXPECT_EQ(condensed, "") << full;
  }
}

// The message and the debug details are two separate records on standard output. An empty message
// writes no error record, but at debug level the second record still follows, even if it is only a
// line feed. DEBUG brings that record out under quiet as well.
TEST(ExitWithError, PrintsTheMessageAndExitsWithOne) {
  // Without a stack-trace backend nothing is captured and the full rendering is reported.
  const bool captured = err::backtrace_supported();
  struct Case {
    const char* name;
    // The command, the quiet flag, the message, then its causes from the outermost inwards:
    // "first" is rendered as cause 0 and "second" as cause 1. A single cause is rendered without a
    // number.
    std::vector<std::string> args;
    std::map<std::string, std::string> vars;
    std::string out;
  };
  // Where the outcome depends on capture, a captured backtrace without frames of ours condenses to
  // nothing, so "top" is followed by an empty line. Without a backend the second record is the
  // full rendering, which repeats "top".
  const Case cases[] = {
      {"default level: the message alone",
       {"report", "0", "No default remote configured", "remote not found"},
       {},
       "No default remote configured\n"},
      {"quiet: the same line",
       {"report", "1", "No default remote configured", "remote not found"},
       {},
       "No default remote configured\n"},
      {"colours on: red",
       {"report", "0", "Remote URL is not GitHub"},
       {{"CLICOLOR_FORCE", "1"}},
       RED + "Remote URL is not GitHub" + RESET + "\n"},
      {"empty message: nothing", {"report", "0", ""}, {}, ""},
      {"empty message with causes: nothing", {"report", "0", "", "cause"}, {}, ""},
      {"debug without capture: the full rendering as a second record",
       {"report", "1", "top", "first", "second"},
       {{"DEBUG", ""}, {"QUARVEL_BACKTRACE", "0"}},
       "top\ntop\n\nCaused by:\n    0: first\n    1: second\n"},
      {"debug without capture, one cause",
       {"report", "0", "top", "only"},
       {{"DEBUG", "1"}, {"QUARVEL_BACKTRACE", "0"}},
       "top\ntop\n\nCaused by:\n    only\n"},
      {"debug, captured, no frame of our sources: an empty record",
       {"report", "0", "top", "cause"},
       {{"DEBUG", "1"}},
       captured ? "top\n\n" : "top\ntop\n\nCaused by:\n    cause\n"},
      {"debug, captured, colours on: prefix and reset only",
       {"report", "0", "top"},
       {{"DEBUG", "1"}, {"CLICOLOR_FORCE", "1"}},
       RED + "top" + RESET + "\n" + DIM + (captured ? "" : "top") + RESET + "\n"},
      {"debug, empty message: the debug record only",
       {"report", "0", ""},
       {{"DEBUG", "1"}, {"QUARVEL_BACKTRACE", "0"}},
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::Env env;
    env.vars = c.vars;
    auto result = child::on_pipe(c.args, env);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

// The message cannot be written here, yet the caller must still learn of the failure from the
// status.
TEST(ExitWithError, StatusIsOneEvenWhenStandardOutputIsGone) {
  support::RunOptions options;
  options.stdout_closed_pipe = true;
  auto result = child::on_pipe({"report", "0", "top"}, {}, options);
  EXPECT_EQ(result.status, 1);
}

TEST(ExitWithError, AtDebugLevelAddsOurFramesOfARealError) {
  if (!err::backtrace_supported()) GTEST_SKIP() << "built without a stack-trace backend";
  support::TempDir outside;
  support::RunOptions options;
  // The child looks for a repository from its working directory, so it must start outside of one
  // for the error to occur.
  options.cwd = outside.path();
  support::Env env;
  env.set("DEBUG", "1");
  auto result = child::on_pipe({"discover", "0"}, env, options);
  EXPECT_EQ(result.status, 1);
  ASSERT_TRUE(result.out.ends_with("\n")) << result.out;
  // The first line feed ends the message record; what follows is the debug record, whose frames
  // span several lines.
  size_t first = result.out.find('\n');
  EXPECT_GT(first, 0u) << "the message line";
  std::string condensed = result.out.substr(first + 1);
  condensed.pop_back();
  expect_condensed_frames(condensed);
  EXPECT_EQ(condensed.find("./tests/"), std::string::npos) << result.out;
}

}  // namespace
