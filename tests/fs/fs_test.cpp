// The reader's filesystem layer: bounded reads, positioned reads and owned descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "fs/file_window.hpp"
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

// A file window over one text, through windows smaller than a line, of a few bytes and larger
// than the text: every question has the same answer, read from the text in memory or from the
// file, and only the window's size changes how it is read.
TEST(FileWindow, AnswersTheSameThroughEveryWindow) {
  const std::string text = "ab\ncdefgh\n\nlast line";  // line feeds at 2, 9 and 10
  support::TempDir dir;
  support::write_file(dir / "f", text);
  const uint64_t NPOS = fs::FileWindow::NPOS;
  for (size_t window : {size_t{1}, size_t{3}, size_t{4096}}) {
    for (bool from_file : {false, true}) {
      SCOPED_TRACE("window " + std::to_string(window) + (from_file ? ", file" : ", memory"));
      auto fd = fs::open_read(dir / "f");
      ASSERT_TRUE(fd.has_value());
      fs::FileWindow f = from_file ? fs::FileWindow(std::move(*fd), text.size(), window)
                                   : fs::FileWindow(text, window);
      EXPECT_EQ(f.size(), text.size());
      const struct {
        uint64_t offset;
        size_t length;
        const char* bytes;  // cut at the end of the file; nothing past it
      } views[] = {{0, 2, "ab"}, {3, 6, "cdefgh"}, {11, 100, "last line"}, {0, 0, ""},
                   {20, 1, ""},  {21, 1, ""},      {1000, 5, ""}};
      for (const auto& v : views)
        EXPECT_EQ(f.view(v.offset, v.length), v.bytes) << v.offset << "+" << v.length;
      EXPECT_EQ(f.byte(3), 'c');
      const struct {
        uint64_t from, limit, found;
      } finds[] = {{0, NPOS, 2}, {2, NPOS, 2}, {3, NPOS, 9}, {10, NPOS, 10}, {11, NPOS, NPOS},
                   {3, 6, NPOS}, {3, 7, 9},    {0, 0, NPOS}, {1000, 5, NPOS}};
      for (const auto& c : finds)
        EXPECT_EQ(f.find_lf(c.from, c.limit), c.found) << c.from << " limit " << c.limit;
      const struct {
        uint64_t lo, end, found;
      } rfinds[] = {{0, 22, 10}, {0, 10, 9}, {0, 9, 2}, {3, 9, NPOS}, {0, 2, NPOS}, {5, 5, NPOS}};
      for (const auto& c : rfinds)
        EXPECT_EQ(f.rfind_lf(c.lo, c.end), c.found) << c.lo << ".." << c.end;
      // The line holding an offset, without reading, only when the window holds all of it.
      f.centre(5);
      auto line = f.line_in_window(0, 5);
      if (window >= text.size()) {
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(*line, std::make_pair(uint64_t{3}, uint64_t{9}));
      } else {
        EXPECT_FALSE(line.has_value());
      }
      EXPECT_EQ(f.error(), 0);
    }
  }
}

// A file that shrinks after its size was taken: the read that finds it shorter fails with EIO,
// and from then on views are empty and searches find nothing.
TEST(FileWindow, FileThatShrankGivesNothingMore) {
  support::TempDir dir;
  support::write_file(dir / "f", std::string(100, 'x') + "\n");
  auto fd = fs::open_read(dir / "f");
  ASSERT_TRUE(fd.has_value());
  fs::FileWindow f(std::move(*fd), 101, 16);
  EXPECT_EQ(f.view(0, 4), "xxxx");
  ASSERT_EQ(::truncate((dir / "f").c_str(), 50), 0);
  EXPECT_EQ(f.view(80, 4), "");
  EXPECT_EQ(f.error(), EIO);
  EXPECT_EQ(f.view(0, 4), "");
  EXPECT_EQ(f.byte(0), -1);
  EXPECT_EQ(f.find_lf(0), fs::FileWindow::NPOS);
  EXPECT_EQ(f.rfind_lf(0, 101), fs::FileWindow::NPOS);
}

}  // namespace
