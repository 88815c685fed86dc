/*
 * Checks how the program's logger picks, styles and writes records, with each run in a child
 * process whose output is compared byte for byte. A case builds an environment from DEBUG,
 * QUARVEL_BACKTRACE and the colour variables, passes a command such as "log" or "switch" with a
 * quiet flag, and reads back status, standard output and standard error. Separate processes are
 * needed because the logger installs once per process, and a second installation aborts, as the
 * last test shows.
 */
#include "lib_cli/logger.hpp"

#include <gtest/gtest.h>

#include "child_process.hpp"

namespace {

using child::DIM;
using child::RED;
using child::RESET;
using child::YELLOW;

// A DEBUG value that is valid UTF-8 outranks quiet: with quiet on and DEBUG empty, the info and
// debug records still appear. Its content does not matter, so "0" raises the level too. The trace
// record is sent in each run and expected in none.
TEST(LoggerLevel, QuietAndDebugChooseTheRecordsThatAppear) {
  struct Case {
    const char* name;
    bool quiet;
    // No value leaves DEBUG out of the child's environment, while an empty string sets it to
    // nothing, which counts as set.
    std::optional<std::string> debug;
    std::string out;
  };
  const Case cases[] = {
      {"default", false, std::nullopt, "error\nwarn\ninfo\n"},
      {"quiet", true, std::nullopt, "error\nwarn\n"},
      {"quiet with empty DEBUG", true, "", "error\nwarn\ninfo\ndebug\n"},
      {"DEBUG=0 still counts", false, "0", "error\nwarn\ninfo\ndebug\n"},
      {"DEBUG not UTF-8 counts as unset", true, "\xff", "error\nwarn\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::Env env;
    if (c.debug) env.set("DEBUG", *c.debug);
    // One record of each level, messages named after them.
    auto result = child::on_pipe(
        {"log", c.quiet ? "1" : "0", "E=error", "W=warn", "I=info", "D=debug", "T=trace"}, env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

// DEBUG turns capture on for the process when the user left the switch unset, without writing
// the switch into the environment (where a started browser would inherit it). `seen` is the
// variable as the process sees it after logger::init, then whether capture is on.
TEST(LoggerBacktraceSwitch, OnWhenDebugRaisedTheLevelAndTheUserLeftItUnset) {
  struct Case {
    std::optional<std::string> debug, backtrace;
    std::string seen;
  };
  // With DEBUG set, only "0" turns capture off; an empty, "full" or non-UTF-8 switch value is the
  // user's own and leaves it on. A DEBUG that is not UTF-8 does not raise the level, so capture
  // stays off there.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "(unset) off"},
      {"", std::nullopt, "(unset) on"},
      {"1", "0", "0 off"},
      {"1", "", " on"},
      {"1", "full", "full on"},
      {"1", "\xff", "\xff on"},
      {"\xff", std::nullopt, "(unset) off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen);
    support::Env env;
    if (c.debug) env.set("DEBUG", *c.debug);
    if (c.backtrace) env.set("QUARVEL_BACKTRACE", *c.backtrace);
    auto result = child::on_pipe({"switch", "0"}, env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.seen + "\n");
  }
}

// CLICOLOR_FORCE comes first and colours even a pipe; its value 0 decides nothing and passes on to
// the rest. NO_COLOR then switches colour off whatever its value, even 0 or empty. CLICOLOR=0
// switches it off on a terminal, but CLICOLOR=1 does not colour a pipe. A value that is not UTF-8
// counts as unset.
TEST(LoggerColour, DecidedByTheVariablesInOrderThenByTheTerminal) {
  const std::string plain = "error\nwarn\ninfo\ndebug\n";
  const std::string styled = RED + "error" + RESET + "\n" + YELLOW + "warn" + RESET + "\ninfo\n" +
                             DIM + "debug" + RESET + "\n";
  struct Case {
    const char* name;
    bool terminal;
    std::map<std::string, std::string> vars;
    bool coloured;
  };
  const Case cases[] = {
      {"pipe", false, {}, false},
      {"pipe, CLICOLOR_FORCE=1", false, {{"CLICOLOR_FORCE", "1"}}, true},
      {"pipe, CLICOLOR_FORCE=0", false, {{"CLICOLOR_FORCE", "0"}}, false},
      {"pipe, CLICOLOR_FORCE empty", false, {{"CLICOLOR_FORCE", ""}}, true},
      {"pipe, CLICOLOR_FORCE not UTF-8", false, {{"CLICOLOR_FORCE", "\xff"}}, false},
      {"pipe, CLICOLOR=1", false, {{"CLICOLOR", "1"}}, false},
      {"terminal", true, {}, true},
      {"terminal, NO_COLOR=0", true, {{"NO_COLOR", "0"}}, false},
      {"terminal, NO_COLOR empty", true, {{"NO_COLOR", ""}}, false},
      {"terminal, NO_COLOR not UTF-8", true, {{"NO_COLOR", "\xff"}}, true},
      {"terminal, force wins over NO_COLOR",
       true,
       {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}},
       true},
      {"terminal, CLICOLOR_FORCE=0 falls through", true, {{"CLICOLOR_FORCE", "0"}}, true},
      {"terminal, CLICOLOR=0", true, {{"CLICOLOR", "0"}}, false},
      {"terminal, CLICOLOR=1", true, {{"CLICOLOR", "1"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::Env env;
    env.vars = c.vars;
    // These come after the assignment of the case's variables, which replaces the whole map. DEBUG
    // lets the dim debug record appear.
    env.set("DEBUG", "").set("QUARVEL_BACKTRACE", "0");
    const std::vector<std::string> args = {"log", "0", "E=error", "W=warn", "I=info", "D=debug"};
    auto result = c.terminal ? child::on_terminal(args, env) : child::on_pipe(args, env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.coloured ? styled : plain);
  }
}

TEST(LoggerColour, StyleContinuesAfterAnEmbeddedResetAndSpansLines) {
  support::Env env;
  env.set("CLICOLOR_FORCE", "1").set("DEBUG", "").set("QUARVEL_BACKTRACE", "0");
  auto result = child::on_pipe(
      {"log", "0", "E=a" + RESET + "b" + RESET, "D=first\nsecond", "D=", "I=plain" + RESET}, env);
  EXPECT_EQ(result.status, 0);
  // The style is put back after each reset inside a message, so one that ends in a reset gets the
  // prefix and the closing reset once more. A line feed inside a record does not restart the
  // style, and an info record has none to restore.
  EXPECT_EQ(result.out, RED + "a" + RESET + RED + "b" + RESET + RED + RESET + "\n" +  //
                            DIM + "first\nsecond" + RESET + "\n" +                    //
                            DIM + RESET + "\n" +                                      //
                            "plain" + RESET + "\n");
}

TEST(LoggerColour, EmptyDebugRecordWithoutColourIsAnEmptyLine) {
  support::Env env;
  env.set("DEBUG", "");
  auto result = child::on_pipe({"log", "0", "D=", "E=after"}, env);
  EXPECT_EQ(result.out, "\nafter\n");
}

TEST(LoggerWrite, FailedWritesAreDroppedAndLeaveNoErrorBehind) {
  support::RunOptions closed_pipe;
  closed_pipe.stdout_closed_pipe = true;
  support::RunOptions closed_descriptor;
  closed_descriptor.close_stdout = true;
  // One run writes to a pipe that nobody reads, the other has no standard output descriptor;
  // neither may change the status or put text on standard error.
  for (const auto& options : {closed_pipe, closed_descriptor}) {
    auto result = child::on_pipe({"log", "0", "E=one", "I=two"}, {}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

TEST(LoggerInit, SecondInstallationIsFatal) {
  auto result = child::on_pipe({"twice"}, {});
  // The child ends by the abort signal, given as 128 plus its number as a shell does: 134 where
  // SIGABRT is 6.
  EXPECT_EQ(result.status, 128 + SIGABRT);
  EXPECT_EQ(result.err,
            "logger init called twice: attempted to set a logger after the logging system was "
            "already initialized\n");
  EXPECT_EQ(result.out, "");
}

}  // namespace
