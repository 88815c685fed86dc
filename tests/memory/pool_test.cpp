// The pool allocator: size classes, blocks that never overlap and keep their content, reuse of
// freed blocks, zeroed and aligned blocks, resizing, large mapped blocks and exhaustion, the
// budget, and the refusal of a block freed twice or of a pointer that is no block.
#include "memory/pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "page_size.hpp"

namespace {

using memory::Pool;

bool aligned(const void* p, size_t to) {
  return reinterpret_cast<uintptr_t>(p) % to == 0;
}

TEST(PoolClasses, EveryRequestFitsTheSmallestClassThatHoldsIt) {
  for (size_t n = 0; n <= Pool::LARGEST_CLASS; ++n) {
    size_t index = Pool::class_of(n);
    ASSERT_LT(index, Pool::CLASS_COUNT) << n;
    ASSERT_GE(Pool::class_size(index), n) << n;
    if (index > 0) {
      ASSERT_LT(Pool::class_size(index - 1), n) << n;
    }
  }
  for (size_t i = 0; i < Pool::CLASS_COUNT; ++i) {
    EXPECT_EQ(Pool::class_of(Pool::class_size(i)), i);
    EXPECT_EQ(Pool::class_size(i) % Pool::ALIGNMENT, 0u);
  }
  EXPECT_EQ(Pool::class_size(Pool::CLASS_COUNT - 1), Pool::LARGEST_CLASS);
  // No class wastes more than a quarter of its size beyond 256 bytes.
  for (size_t i = 16; i < Pool::CLASS_COUNT; ++i)
    EXPECT_LE(Pool::class_size(i) * 4, (Pool::class_size(i - 1) + 1) * 5) << i;
}

// Fills each live block with its own byte pattern and checks them all after every round of
// frees and new allocations, small, large and aligned mixed: a block that overlaps another, or
// a free list that hands out a live block, breaks a pattern.
TEST(PoolBlocks, NeverOverlapAndKeepTheirContent) {
  struct Live {
    unsigned char* p;
    size_t size;
    unsigned char fill;
  };
  std::mt19937 random(7);
  alignas(16) static std::byte first[64 * 1024];
  Pool pool{std::span(first)};
  std::vector<Live> live;
  unsigned char next_fill = 1;
  auto add = [&] {
    size_t kind = random() % 10;
    size_t size = kind < 6   ? random() % 300
                  : kind < 8 ? random() % 20000
                  : kind < 9 ? Pool::LARGEST_CLASS + random() % 100000
                             : random() % 5000;
    size_t alignment = kind == 9 ? size_t{32} << (random() % 8) : Pool::ALIGNMENT;
    auto* p = static_cast<unsigned char*>(kind == 9 ? pool.allocate_aligned(alignment, size)
                                                    : pool.allocate(size));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(aligned(p, alignment)) << alignment;
    ASSERT_GE(Pool::usable_size(p), size);
    std::memset(p, next_fill, size);
    live.push_back({p, size, next_fill});
    next_fill = static_cast<unsigned char>(next_fill % 250 + 1);
  };
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 200; ++i)
      add();
    for (const Live& b : live)
      for (size_t i = 0; i < b.size; ++i)
        ASSERT_EQ(b.p[i], b.fill) << "round " << round;
    std::shuffle(live.begin(), live.end(), random);
    for (size_t i = 0; i < live.size() / 2; ++i)
      pool.deallocate(live[i].p);
    live.erase(live.begin(), live.begin() + static_cast<long>(live.size() / 2));
  }
  for (const Live& b : live)
    pool.deallocate(b.p);
}

TEST(PoolBlocks, FreedBlocksServeTheNextRequestOfTheirClass) {
  Pool pool;
  void* a = pool.allocate(100);
  void* b = pool.allocate(100);
  pool.deallocate(a);
  EXPECT_EQ(pool.allocate(110), a);  // same class (112 bytes)
  EXPECT_NE(pool.allocate(100), b);
  void* big = pool.allocate(40000);
  pool.deallocate(big);
  EXPECT_EQ(pool.allocate(40000), big);
}

TEST(PoolBlocks, TheFirstChunkIsUsedFirstAndMoreIsMappedWhenItRunsOut) {
  alignas(16) static std::byte first[4096];
  Pool pool{std::span(first)};
  auto inside = [&](const void* p) {
    return p >= static_cast<const void*>(first) && p < static_cast<const void*>(first + 4096);
  };
  void* a = pool.allocate(1000);
  EXPECT_TRUE(inside(a));
  std::vector<void*> more;
  for (int i = 0; i < 10; ++i)
    more.push_back(pool.allocate(1000));
  EXPECT_FALSE(inside(more.back()));
  std::memset(more.back(), 1, 1000);
  // An unaligned first chunk is aligned inside.
  Pool odd{std::span(first + 1, 100)};
  EXPECT_TRUE(aligned(odd.allocate(10), Pool::ALIGNMENT));
}

TEST(PoolBlocks, ZeroedBlocksReadAsZeroEvenWhenReused) {
  Pool pool;
  for (size_t size : {size_t{24}, size_t{3000}, Pool::LARGEST_CLASS + 1}) {
    auto* p = static_cast<unsigned char*>(pool.allocate(size));
    std::memset(p, 0xff, size);
    pool.deallocate(p);
    auto* q = static_cast<unsigned char*>(pool.allocate(size, true));
    for (size_t i = 0; i < size; ++i)
      ASSERT_EQ(q[i], 0) << size << " at " << i;
  }
}

TEST(PoolBlocks, ReallocateKeepsTheContent) {
  Pool pool;
  auto* p = static_cast<char*>(pool.reallocate(nullptr, 10));
  std::memcpy(p, "0123456789", 10);
  EXPECT_EQ(pool.reallocate(p, 5), p);  // fits: the same block
  for (size_t size : {size_t{200}, size_t{70000}, size_t{300000}}) {
    p = static_cast<char*>(pool.reallocate(p, size));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(std::memcmp(p, "0123456789", 10), 0) << size;
  }
  auto* q = static_cast<char*>(pool.allocate_aligned(4096, 10));
  std::memcpy(q, "abcdefghij", 10);
  q = static_cast<char*>(pool.reallocate(q, 20000));
  EXPECT_EQ(std::memcmp(q, "abcdefghij", 10), 0);
  pool.deallocate(q);
  pool.deallocate(p);
}

TEST(PoolBlocks, AbsurdSizesAreRefused) {
  Pool pool;
  EXPECT_EQ(pool.allocate(SIZE_MAX), nullptr);
  EXPECT_EQ(pool.allocate(SIZE_MAX / 2 + 1), nullptr);
  EXPECT_EQ(pool.allocate_aligned(64, SIZE_MAX - 8), nullptr);
  void* p = pool.allocate(8);
  EXPECT_EQ(pool.reallocate(p, SIZE_MAX), nullptr);
  EXPECT_EQ(Pool::usable_size(p), 16u);  // left as it was
  pool.deallocate(nullptr);
}

TEST(PoolBudget, RefusesPastTheBudgetThenOpensTheReserveOnce) {
  const size_t budget = size_t{16} << 20;
  Pool pool{{}, budget};
  std::vector<void*> blocks;
  // Large blocks and chunks of small ones both count.
  for (int i = 0; i < 1000; ++i) {
    void* p = i % 2 ? pool.allocate(size_t{1} << 20) : pool.allocate(1000);
    if (!p) break;
    std::memset(p, 1, i % 2 ? size_t{1} << 20 : 1000);
    blocks.push_back(p);
  }
  EXPECT_TRUE(pool.exhausted());
  EXPECT_LE(pool.mapped(), budget);
  EXPECT_GT(pool.mapped(), budget / 2);
  // The reserve serves what reports the failure, and it opens only once.
  void* report = pool.allocate(100000);
  EXPECT_NE(report, nullptr);
  while (void* p = pool.allocate(size_t{1} << 20))
    blocks.push_back(p);
  EXPECT_LE(pool.mapped(), budget + Pool::RESERVE);
  EXPECT_GT(pool.mapped(), budget + Pool::RESERVE / 2);
  EXPECT_EQ(pool.allocate(size_t{1} << 20), nullptr);
  pool.deallocate(report);
  for (void* p : blocks)
    pool.deallocate(p);
  // Freed large blocks give their pages back; the one kept page of each stays counted.
  EXPECT_LT(pool.mapped(), budget / 2);
}

TEST(PoolBudget, AFreedLargeBlockKeepsOnlyTheFirstPageOfItsMapping) {
  Pool pool;
  const size_t before = pool.mapped();
  void* p = pool.allocate(size_t{8} << 20);
  EXPECT_GT(pool.mapped(), before + (size_t{8} << 20));
  pool.deallocate(p);
  EXPECT_EQ(pool.mapped(), before + support::page_size());
}

// Each misuse stops the process with one line on standard error, before the pool hands out a
// block twice or follows a header that is not one.
TEST(PoolMisuseDeathTest, BadOrRepeatedFreesStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void(Pool&)> misuse;
    const char* line;
  };
  const Case cases[] = {
      {"small block freed twice",
       [](Pool& pool) {
         void* p = pool.allocate(100);
         pool.deallocate(p);
         pool.deallocate(p);
       },
       "^free\\(\\): double free\n$"},
      {"small block freed twice, a block of its class freed between",
       [](Pool& pool) {
         void* p = pool.allocate(100);
         void* q = pool.allocate(100);
         pool.deallocate(p);
         pool.deallocate(q);
         pool.deallocate(p);
       },
       "^free\\(\\): double free\n$"},
      {"large block freed twice",
       [](Pool& pool) {
         void* p = pool.allocate(size_t{1} << 20);
         pool.deallocate(p);
         (void)pool.allocate(size_t{1} << 20);  // a new mapping, perhaps where the old one was
         pool.deallocate(p);
       },
       "^free\\(\\): double free\n$"},
      {"aligned block freed twice",
       [](Pool& pool) {
         void* p = pool.allocate_aligned(256, 100);
         pool.deallocate(p);
         pool.deallocate(p);
       },
       "^free\\(\\): double free\n$"},
      {"aligned large block freed twice",
       [](Pool& pool) {
         void* p = pool.allocate_aligned(size_t{64} << 10, size_t{1} << 20);
         pool.deallocate(p);
         pool.deallocate(p);
       },
       "^free\\(\\): double free\n$"},
      {"freed block resized",
       [](Pool& pool) {
         void* p = pool.allocate(100);
         pool.deallocate(p);
         (void)pool.reallocate(p, 50000);
       },
       "^free\\(\\): double free\n$"},
      {"pointer inside a block",
       [](Pool& pool) {
         auto* p = static_cast<char*>(pool.allocate(1000));
         std::memset(p, 0x5a, 1000);
         pool.deallocate(p + 64);
       },
       "^free\\(\\): invalid pointer\n$"},
      {"pointer to memory the pool never handed out",
       [](Pool& pool) {
         alignas(16) static unsigned char foreign[64];
         std::memset(foreign, 0xff, sizeof foreign);
         pool.deallocate(foreign + 32);
       },
       "^free\\(\\): invalid pointer\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          Pool pool;
          c.misuse(pool);
        },
        c.line);
  }
}

}  // namespace
