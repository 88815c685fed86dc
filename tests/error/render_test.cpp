/*
 * Checks the full text of an error: its message, then its causes, then a backtrace if one was
 * captured. A helper builds errors from a list of messages by wrapping, and a table compares the
 * rendering with exact strings while capture is off. The last test turns capture on to follow one
 * backtrace through a wrap.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "error/backtrace.hpp"
#include "error/error.hpp"
#include "support.hpp"
#include "text/message.hpp"

namespace {

// An error whose outermost message is chain[0] and whose causes are the rest, made the way
// layers make it: the innermost error first, each layer wrapping it in context.
err::Error chain_of(const std::vector<text::Message>& chain) {
  // The chain must not be empty, since its last message becomes the innermost error.
  err::Error error(chain.back());
  // The condition lowers i before the body runs: for {a, b, c} the error starts as c and is
  // wrapped in b, then a. A single message skips the loop.
  for (size_t i = chain.size() - 1; i-- > 0;)
    error = std::move(error).context(chain[i]);
  return error;
}

TEST(ErrorRender, CausesAreListedUnderTheMessage) {
  struct Case {
    const char* name;
    std::vector<text::Message> chain;
    std::string rendered;
  };
  std::vector<text::Message> eleven = {"top"};
  std::string eleven_rendered = "top\n\nCaused by:";
  // Eleven causes reach a two-digit number: 10 gets one space less than 0 to 9, which keeps the
  // colons aligned.
  for (int i = 0; i <= 10; ++i) {
    eleven.push_back(text::Message("cause ") + i);
    eleven_rendered +=
        (i < 10 ? "\n    " : "\n   ") + std::to_string(i) + ": cause " + std::to_string(i);
  }
  // Further lines of a cause are indented to where its text starts, four columns for a single
  // cause and seven behind a number, blank lines included.
  const Case cases[] = {
      {"no cause", {"Remote URL is not GitHub"}, "Remote URL is not GitHub"},
      {"empty message", {""}, ""},
      {"one cause",
       {"No default remote configured", "no remote"},
       "No default remote configured\n\nCaused by:\n    no remote"},
      {"two causes", {"a", "b", "c"}, "a\n\nCaused by:\n    0: b\n    1: c"},
      {"eleven causes", eleven, eleven_rendered},
      {"multi-line single cause", {"a", "b1\nb2\n"}, "a\n\nCaused by:\n    b1\n    b2\n    "},
      {"multi-line numbered causes",
       {"a", "b1\n\nb3", "c"},
       "a\n\nCaused by:\n    0: b1\n       \n       b3\n    1: c"},
      {"multi-line message stays as it is", {"m1\nm2", "c"}, "m1\nm2\n\nCaused by:\n    c"},
  };
  support::ScopedEnv env;
  // A captured backtrace would be appended to the rendering and break the exact comparisons.
  env.unset(err::BACKTRACE_ENV);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    err::Error error = chain_of(c.chain);
    EXPECT_EQ(error.message().str(), c.chain.front().str());
    EXPECT_EQ(error.render(), c.rendered);
  }
}

TEST(ErrorRender, ContextKeepsTheBacktraceOfTheOriginalError) {
  if (!err::backtrace_supported()) GTEST_SKIP() << "built without a stack-trace backend";
  support::ScopedEnv env;
  env.set(err::BACKTRACE_ENV, "1");
  err::Error inner("inner");
  const err::Backtrace* captured = inner.backtrace();
  ASSERT_NE(captured, nullptr);
  // With the switch off, wrapping cannot capture a backtrace of its own, so the same pointer
  // afterwards shows that the first one was handed on.
  env.set(err::BACKTRACE_ENV, "0");
  err::Error outer = std::move(inner).context("outer");
  EXPECT_EQ(outer.backtrace(), captured);

  std::string rendered = outer.render();
  std::string head = "outer\n\nCaused by:\n    inner\n\nStack backtrace:\n   0: ";
  EXPECT_EQ(rendered.substr(0, head.size()), head);
  EXPECT_FALSE(std::isspace(static_cast<unsigned char>(rendered.back())));
}

}  // namespace
