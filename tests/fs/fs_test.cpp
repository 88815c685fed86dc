// The reader's filesystem layer: bounded reads, positioned reads and owned descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "fs/fs.hpp"
#include "support.hpp"

namespace {

TEST(FileSystem, BoundedReadStopsJustPastTheLimit) {
  support::TempDir dir;
  std::string data(1000, 'x');
  data[999] = 'y';
  support::write_file(dir / "f", data);
  struct {
    size_t limit;
    size_t expected;  // the caller tells an oversized file by a size above the limit
  } cases[] = {{5000, 1000}, {1000, 1000}, {999, 1000}, {10, 11}, {0, 1}};
  for (const auto& c : cases) {
    auto got = fs::read_small_file(dir / "f", c.limit);
    ASSERT_TRUE(got.has_value()) << c.limit;
    EXPECT_EQ(got->size(), c.expected) << c.limit;
    EXPECT_EQ(*got, data.substr(0, c.expected)) << c.limit;
  }
  auto missing = fs::read_small_file(dir / "none", 10);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(fs::is_missing(missing.error()));
  auto below_file = fs::read_small_file(dir / "f/x", 10);
  ASSERT_FALSE(below_file.has_value());
  EXPECT_TRUE(fs::is_missing(below_file.error()));
}

TEST(FileSystem, PositionedReadsLeaveTheOffsetAndStopAtTheEnd) {
  support::TempDir dir;
  support::write_file(dir / "f", "0123456789");
  auto fd = fs::open_read(dir / "f");
  ASSERT_TRUE(fd.has_value());
  struct {
    uint64_t offset;
    size_t size;
    std::string expected;
  } cases[] = {{0, 4, "0123"}, {6, 4, "6789"}, {8, 4, "89"}, {10, 4, ""}, {20, 4, ""}};
  for (const auto& c : cases) {
    std::string buf(c.size, '\0');
    auto n = fs::read_at(fd->get(), c.offset, buf.data(), buf.size());
    ASSERT_TRUE(n.has_value()) << c.offset;
    EXPECT_EQ(buf.substr(0, *n), c.expected) << c.offset;
  }
  EXPECT_EQ(::lseek(fd->get(), 0, SEEK_CUR), 0);
}

TEST(FileSystem, OwnedDescriptorIsClosedOnceWhenItsOwnerEnds) {
  support::TempDir dir;
  support::write_file(dir / "f", "x");
  int raw = -1;
  {
    auto fd = fs::open_read(dir / "f");
    ASSERT_TRUE(fd.has_value());
    raw = fd->get();
    fs::UniqueFd moved = std::move(*fd);
    EXPECT_FALSE(*fd);
    EXPECT_EQ(moved.get(), raw);
    EXPECT_NE(::fcntl(raw, F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
}

TEST(FileSystem, RealPathAndOwner) {
  support::TempDir dir;
  support::write_file(dir / "f", "x");
  ASSERT_EQ(::symlink("f", (dir / "link").c_str()), 0);
  EXPECT_EQ(fs::real_path(dir / "link"), dir / "f");
  EXPECT_EQ(fs::real_path(dir.path() + "/./x/../f"), std::nullopt);  // x does not exist
  EXPECT_EQ(fs::real_path(dir.path() + "/./f"), dir / "f");
  EXPECT_EQ(fs::owner_of(dir / "link"), ::geteuid());
  EXPECT_FALSE(fs::owner_of(dir / "none").has_value());
  EXPECT_EQ(fs::read_link(dir / "link", 100), "f");
  EXPECT_EQ(fs::read_link(dir / "f", 100), std::nullopt);
}

}  // namespace
