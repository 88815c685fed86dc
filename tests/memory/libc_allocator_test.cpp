// The C library's allocation functions as the Linux release serves them from the pool. This test
// binary links the same replacement (see tests/CMakeLists.txt), so the functions tested are the
// C entry points themselves, and everything else the binary allocates (GoogleTest, the C++
// runtime) runs on the pool too.
#include <malloc.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "memory/pool.hpp"

namespace {

bool aligned(const void* p, size_t to) {
  return reinterpret_cast<uintptr_t>(p) % to == 0;
}

// Optimisers may drop a malloc whose result is unused, or fold a failed one: the calls go
// through these volatile pointers so that each one happens.
void* (*volatile c_malloc)(size_t) = malloc;
void* (*volatile c_calloc)(size_t, size_t) = calloc;
void* (*volatile c_realloc)(void*, size_t) = realloc;
void (*volatile c_free)(void*) = free;

TEST(LibcAllocator, MallocServesPoolBlocks) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{5000}, size_t{70000}}) {
    SCOPED_TRACE(size);
    void* p = c_malloc(size);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned(p, memory::Pool::ALIGNMENT));
    std::memset(p, 0x5a, size);
    // A pool block holds its whole size class: the pool, not the system's allocator, served it.
    size_t usable = malloc_usable_size(p);
    if (size <= memory::Pool::LARGEST_CLASS) {
      EXPECT_EQ(usable, memory::Pool::class_size(memory::Pool::class_of(size)));
    } else {
      EXPECT_GE(usable, size);
    }
    c_free(p);
  }
  void* a = c_malloc(0);
  void* b = c_malloc(0);
  EXPECT_NE(a, b);  // a request of 0 bytes gets a block of its own
  c_free(a);
  c_free(b);
}

TEST(LibcAllocator, CallocZeroesEvenReusedBlocksAndRefusesOverflow) {
  auto* dirty = static_cast<unsigned char*>(c_malloc(300));
  std::memset(dirty, 0xff, 300);
  c_free(dirty);
  auto* p = static_cast<unsigned char*>(c_calloc(30, 10));  // the same class as `dirty`
  ASSERT_NE(p, nullptr);
  for (size_t i = 0; i < 300; ++i)
    ASSERT_EQ(p[i], 0) << i;
  c_free(p);
  const struct {
    size_t count, size;
  } overflowing[] = {{SIZE_MAX / 2 + 1, 2}, {2, SIZE_MAX / 2 + 1}, {SIZE_MAX, SIZE_MAX}};
  for (auto [count, size] : overflowing) {
    errno = 0;
    EXPECT_EQ(c_calloc(count, size), nullptr) << count << " x " << size;
    EXPECT_EQ(errno, ENOMEM);
  }
  void* none = c_calloc(0, SIZE_MAX);
  EXPECT_NE(none, nullptr);
  c_free(none);
}

TEST(LibcAllocator, ReallocGrowsAndShrinksKeepingTheContent) {
  auto* p = static_cast<char*>(c_realloc(nullptr, 10));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "0123456789", 10);
  for (size_t size : {size_t{5}, size_t{200}, size_t{100000}, size_t{3}, size_t{1} << 22}) {
    SCOPED_TRACE(size);
    p = static_cast<char*>(c_realloc(p, size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "012", 3), 0);
    if (size >= 5) {
      EXPECT_EQ(std::memcmp(p, "01234", 5), 0);
    }
  }
  errno = 0;
  EXPECT_EQ(c_realloc(p, SIZE_MAX), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(std::memcmp(p, "012", 3), 0);  // left as it was
  c_free(p);
}

TEST(LibcAllocator, AlignedAllocationsAndTheirRefusals) {
  for (size_t alignment : {size_t{16}, size_t{64}, size_t{4096}, size_t{1} << 16}) {
    SCOPED_TRACE(alignment);
    void* a = aligned_alloc(alignment, 100);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(aligned(a, alignment));
    EXPECT_GE(malloc_usable_size(a), 100u);
    void* m = memalign(alignment, 70000);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(aligned(m, alignment));
    void* out = nullptr;
    ASSERT_EQ(posix_memalign(&out, alignment, 3000), 0);
    EXPECT_TRUE(aligned(out, alignment));
    std::memset(a, 1, 100);
    std::memset(m, 2, 70000);
    std::memset(out, 3, 3000);
    free(a);
    free(m);
    free(out);
  }
  // Alignments that are no power of two, or below a pointer's size, kept out of the compiler's
  // sight (clang refuses a constant one).
  volatile size_t not_a_power = 48, below_a_pointer = sizeof(void*) / 2;
  errno = 0;
  EXPECT_EQ(aligned_alloc(not_a_power, 100), nullptr);
  EXPECT_EQ(errno, EINVAL);
  void* out = reinterpret_cast<void*>(uintptr_t{1});
  EXPECT_EQ(posix_memalign(&out, not_a_power, 100), EINVAL);
  EXPECT_EQ(posix_memalign(&out, below_a_pointer, 100), EINVAL);
  EXPECT_EQ(posix_memalign(&out, 64, SIZE_MAX - 8), ENOMEM);
  EXPECT_EQ(out, reinterpret_cast<void*>(uintptr_t{1}));  // untouched on failure
}

TEST(LibcAllocator, FreeOfNullDoesNothing) {
  c_free(nullptr);
  void* p = c_malloc(16);
  c_free(nullptr);
  EXPECT_EQ(malloc_usable_size(p), 16u);
  c_free(p);
}

TEST(LibcAllocatorDeathTest, FreeingTwiceOrAForeignPointerStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void* p = c_malloc(40);
        c_free(p);
        c_free(p);
      },
      "^free\\(\\): double free\n$");
  EXPECT_DEATH(
      {
        std::vector<char> big(1 << 20, 'x');
        c_free(big.data() + 4096);
      },
      "^free\\(\\): invalid pointer\n$");
  EXPECT_DEATH(
      {
        void* p = c_realloc(nullptr, 100000);
        c_free(p);
        c_realloc(p, 10);
      },
      "^free\\(\\): double free\n$");
}

}  // namespace
