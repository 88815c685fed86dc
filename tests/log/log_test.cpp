/*
 * Checks the logging facade: records reach the one installed logger if their level is within the
 * maximum, and are discarded while none is installed. The test logger keeps what it receives, so
 * each step can compare the records that came through. The steps depend on their order, because an
 * installed logger cannot be replaced.
 */
#include "log/log.hpp"

#include <gtest/gtest.h>

#include "text/message.hpp"

#include <string>
#include <vector>

namespace {

struct Seen {
  logging::Level level;
  std::string target, message;
  bool operator==(const Seen&) const = default;
};

class RecordingLogger final : public logging::Logger {
 public:
  bool enabled(logging::Level level, std::string_view) const override {
    return logging::enabled(level);
  }
  void log(const logging::Record& record) override {
    // Copies the texts into strings of its own, so they can be compared after the call.
    seen.push_back({record.level, std::string(record.target), std::string(record.message)});
  }
  void flush() override { ++flushes; }

  std::vector<Seen> seen;
  int flushes = 0;
};

// The facade hands back the address of the installed object, so it lives at namespace scope and
// outlasts the test.
RecordingLogger first, second;

void emit_each_level() {
  logging::error("t", "e");
  logging::warn("t", "w");
  logging::info("t", "i");
  logging::debug("t", "d");
  logging::trace("t", "t");
}

// The slot installs once per process, so the whole life cycle is one test.
TEST(LogFacade, InstallsOnceAndFiltersByTheMaximumLevel) {
  using logging::Level;
  logging::set_max_level(Level::Trace);
  emit_each_level();  // no logger yet: discarded
  logging::flush();
  EXPECT_EQ(logging::logger(), nullptr);

  ASSERT_TRUE(logging::set_logger(first));
  EXPECT_FALSE(logging::set_logger(second));
  EXPECT_EQ(logging::logger(), &first);

  struct Case {
    Level max;
    std::string passed;
  };
  // Each message is one letter, so the joined text shows which levels passed and in what order: a
  // maximum of Warn gives "ew".
  const Case cases[] = {{Level::Off, ""},     {Level::Error, "e"},    {Level::Warn, "ew"},
                        {Level::Info, "ewi"}, {Level::Debug, "ewid"}, {Level::Trace, "ewidt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.max));
    first.seen.clear();
    logging::set_max_level(c.max);
    EXPECT_EQ(logging::max_level(), c.max);
    emit_each_level();
    std::string passed;
    for (const Seen& s : first.seen)
      passed += s.message;
    EXPECT_EQ(passed, c.passed);
  }
  EXPECT_TRUE(second.seen.empty());

  first.seen.clear();
  logging::set_max_level(Level::Info);
  // The pieces are joined without separators, the number as decimal text.
  logging::emit(Level::Warn, "browser", "failed ", text::shown("to get"), " ", 42, "");
  EXPECT_EQ(first.seen, (std::vector<Seen>{{Level::Warn, "browser", "failed to get 42"}}));
  EXPECT_FALSE(logging::enabled(Level::Off));

  logging::flush();
  // One, not two: the flush before the installation reached no logger.
  EXPECT_EQ(first.flushes, 1);
}

}  // namespace
