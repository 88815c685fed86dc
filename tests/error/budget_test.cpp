/*
 * Exercises a counter that allows a total amount up to a fixed bound and refuses whatever would
 * pass it. One refusal leaves the count unchanged, so a smaller amount may still fit afterwards;
 * the last test pins the wording of the refusal.
 */
#include "error/budget.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr err::Bound FILES{"read", 3, "configuration files (includes counted)"};
constexpr err::Bound WIDE{"inflate", UINT64_MAX, "bytes"};

TEST(Budget, CountsUpToTheLimitAndNoFurther) {
  err::Budget budget(FILES);
  EXPECT_TRUE(budget.spend());
  EXPECT_TRUE(budget.spend(2));
  EXPECT_EQ(budget.done(), 3u);
  EXPECT_EQ(budget.left(), 0u);
  EXPECT_FALSE(budget.spend());
  // Zero fits even when nothing is left.
  EXPECT_TRUE(budget.spend(0));
  EXPECT_EQ(budget.done(), 3u);  // a refused amount is not counted

  err::Budget partial(FILES);
  EXPECT_TRUE(partial.spend(2));
  EXPECT_FALSE(partial.spend(2));  // would pass the limit: nothing counted
  EXPECT_EQ(partial.done(), 2u);
  EXPECT_TRUE(partial.spend(1));
}

TEST(Budget, NoOverflowNearTheTopOfTheRange) {
  err::Budget budget(WIDE);
  EXPECT_TRUE(budget.spend(UINT64_MAX - 1));
  // Adding before comparing would wrap here: UINT64_MAX - 1 plus 2 is 0 in 64 bits, which would
  // look well under the limit.
  EXPECT_FALSE(budget.spend(2));
  EXPECT_TRUE(budget.spend(1));
  EXPECT_FALSE(budget.spend(UINT64_MAX));
  EXPECT_EQ(budget.done(), UINT64_MAX);
}

TEST(Budget, OneMessageForm) {
  err::Budget budget(FILES);
  ASSERT_TRUE(budget.charge(3).has_value());
  auto refused = budget.charge();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message().str(),
            "Refusing to read more than 3 configuration files (includes counted)");
  EXPECT_EQ(budget.reached(), refused.error().message().str());
  EXPECT_EQ(err::Budget::reached(WIDE), "Refusing to inflate more than 18446744073709551615 bytes");
}

}  // namespace
