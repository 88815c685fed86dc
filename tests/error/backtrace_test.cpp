/*
 * Checks how stack frames are turned into text and when an error captures them at all. The layout
 * test feeds hand-built frames to the renderer, so it needs no stack-trace backend. The capture
 * tests set the switch through a scoped environment, create an error and look at its backtrace;
 * one skips itself without a backend, the other folds that case into its expectation.
 */
#include "error/backtrace.hpp"

#include <gtest/gtest.h>

#include "error/error.hpp"
#include "support.hpp"

// Outside any namespace so that its rendered name is plain. Wrapping the new error keeps the
// constructor from being a tail call, so this frame stays on the stack.
[[gnu::noinline]] err::Error make_error_here() {
  return err::Error("inner").context("outer");
}

namespace {

TEST(BacktraceLayout, ShortFormOfFramesAndSymbols) {
  // Each inner list is one frame and each entry a symbol as name, file, line and column. Several
  // symbols share one frame number, and a line of 0 drops the whole location, a column of 0 just
  // the column.
  std::vector<err::Frame> frames = {
      {{"main_flow()", "./src/quarvel/src/main.cpp", 12, 5}},
      {{"inlined_helper()", "/work/tree/src/lib.cpp", 40, 0},
       {"holder()", "/work/tree/src/lib.cpp", 7, 0},
       {"", "", 0, 0}},
      {{"no_location()", "", 0, 0}},
      {{"no_line()", "/usr/include/x.h", 0, 0}},
      {},
      {{"sibling_directory()", "/work/treetop/a.cpp", 3, 0}},
      {{"the_directory_itself()", "/work/tree/", 3, 0}},
      {{"relative()", "../csu/libc-start.c", 360, 0}},
      {{"f8", "", 0, 0}},
      {{"f9", "", 0, 0}},
      {{"f10", "/work/tree/deep/er/f.cpp", 1, 2}},
  };
  // The directory is cut off only at a component boundary: /work/tree/src/lib.cpp becomes
  // ./src/lib.cpp, while /work/treetop/a.cpp stays whole.
  EXPECT_EQ(err::render_frames(frames, "/work/tree"),
            "   0: main_flow()\n"
            "             at ./src/quarvel/src/main.cpp:12:5\n"
            "   1: inlined_helper()\n"
            "             at ./src/lib.cpp:40\n"
            "      holder()\n"
            "             at ./src/lib.cpp:7\n"
            "      <unknown>\n"
            "   2: no_location()\n"
            "   3: no_line()\n"
            "   4: <unknown>\n"
            "   5: sibling_directory()\n"
            "             at /work/treetop/a.cpp:3\n"
            "   6: the_directory_itself()\n"
            "             at /work/tree/:3\n"
            "   7: relative()\n"
            "             at ../csu/libc-start.c:360\n"
            "   8: f8\n"
            "   9: f9\n"
            "  10: f10\n"
            "             at ./deep/er/f.cpp:1:2\n");
  // The root directory is a prefix of every absolute path.
  EXPECT_EQ(err::render_frames({{{"f", "/a/b.cpp", 1, 0}}}, "/"),
            "   0: f\n             at ./a/b.cpp:1\n");
  EXPECT_EQ(err::render_frames({}, "/"), "");
}

TEST(BacktraceCapture, FollowsTheSwitchAtTheMomentOfCreation) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  const Case cases[] = {
      {std::nullopt, false}, {"0", false}, {"1", true}, {"", true}, {"full", true}};
  support::ScopedEnv env;
  // The cases go from off to on within one process, so a switch value cached at the first call
  // would fail here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    if (c.value) {
      env.set(err::BACKTRACE_ENV, *c.value);
    } else {
      env.unset(err::BACKTRACE_ENV);
    }
    EXPECT_EQ(err::backtrace_enabled(), c.on);
    err::Error error("x");
    // Without a backend the pointer is null even when the switch is on.
    EXPECT_EQ(error.backtrace() != nullptr, c.on && err::backtrace_supported());
  }
}

TEST(BacktraceCapture, StartsAtTheFunctionThatMadeTheError) {
  if (!err::backtrace_supported()) GTEST_SKIP() << "built without a stack-trace backend";
  support::ScopedEnv env;
  env.set(err::BACKTRACE_ENV, "1");
  err::Error error = make_error_here();
  ASSERT_NE(error.backtrace(), nullptr);
  std::string text = error.backtrace()->render();
  // Frame 0 must be the helper itself, so the frames of the error's constructor and of the capture
  // have to be left out.
  EXPECT_EQ(text.substr(0, text.find('\n')), "   0: make_error_here()") << text;
  EXPECT_EQ(text.find("err::"), std::string::npos) << text;
  EXPECT_EQ(text.find("boost::"), std::string::npos) << text;
  // The test body that called the helper is further down.
  EXPECT_NE(text.find("BacktraceCapture_StartsAtTheFunctionThatMadeTheError"), std::string::npos)
      << text;
}

}  // namespace
