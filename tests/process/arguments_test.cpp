// The argument vector as the process library hands it out, in a process started with chosen
// arguments: every element, in order, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace {

TEST(ProcessArguments, EveryElementInOrderAsRawBytes) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-o"},
      {"", "two words", "\xff\xfe not UTF-8", "--commit=\x1b[31m", "-"},
  };
  for (const auto& extra : cases) {
    std::vector<std::string> argv{ARGUMENTS_CHILD};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::string expected;
    for (const auto& argument : argv)
      expected += argument + '\0';
    auto r = support::run(argv, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected) << extra.size() << " arguments";
  }
}

}  // namespace
