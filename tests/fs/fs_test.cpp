// The reader's filesystem layer: bounded reads, positioned reads and owned descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  EXPECT_EQ(fs::owned_by_current_user(dir / "link", std::nullopt), true);
  EXPECT_FALSE(fs::owned_by_current_user(dir / "none", std::nullopt).has_value());
  EXPECT_EQ(fs::read_link(dir / "link", 100), "f");
  EXPECT_EQ(fs::read_link(dir / "f", 100), std::nullopt);
}

// Whose a path is, as Git judges a repository's paths: the link itself, not its target; under
// sudo (root) root's own and the invoking user's, nobody else's.
TEST(FileSystem, OwnedByTheCurrentUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  support::TempDir dir;
  support::write_file(dir / "f", "x");
  ASSERT_EQ(::symlink("f", (dir / "link").c_str()), 0);
  ASSERT_EQ(::lchown((dir / "link").c_str(), 12345, 12345), 0);
  const struct {
    const char* name;
    std::optional<uint32_t> sudo_user;
    bool owned;
  } rows[] = {
      {"f", std::nullopt, true},      // root's own
      {"f", 12345u, true},            // root's own, under sudo too
      {"link", std::nullopt, false},  // the link is another user's, its target root's
      {"link", 12345u, true},         // the user who ran sudo
      {"link", 12346u, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.sudo_user.value_or(0)));
    EXPECT_EQ(fs::owned_by_current_user(dir / row.name, row.sudo_user), row.owned);
  }
}

// The status of a path: its kind (a symlink only when not followed), its size, and an identity
// that two paths of one file share.
TEST(FileSystem, StatusOfAPath) {
  support::TempDir dir;
  support::write_file(dir / "f", "12345");
  ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("f", (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("none", (dir / "dangling").c_str()), 0);
  using Kind = fs::Kind;
  const struct {
    const char* name;
    std::optional<Kind> followed, itself;  // nullopt: the status fails
  } rows[] = {
      {"f", Kind::Regular, Kind::Regular},       {"d", Kind::Directory, Kind::Directory},
      {"fifo", Kind::Other, Kind::Other},        {"link", Kind::Regular, Kind::Symlink},
      {"dangling", std::nullopt, Kind::Symlink}, {"none", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto followed = fs::status(dir / row.name);
    auto itself = fs::link_status(dir / row.name);
    EXPECT_EQ(followed ? std::optional(followed->kind) : std::nullopt, row.followed);
    EXPECT_EQ(itself ? std::optional(itself->kind) : std::nullopt, row.itself);
  }
  auto f = fs::status(dir / "f");
  auto link = fs::status(dir / "link");
  auto d = fs::status(dir / "d");
  ASSERT_TRUE(f && link && d);
  EXPECT_EQ(f->size, 5u);
  EXPECT_EQ(std::pair(f->device, f->file_id), std::pair(link->device, link->file_id));
  EXPECT_NE(f->file_id, d->file_id);
  auto fd = fs::open_read(dir / "f");
  ASSERT_TRUE(fd.has_value());
  auto opened = fs::file_status(fd->get());
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(std::pair(opened->kind, opened->file_id), std::pair(Kind::Regular, f->file_id));
}

// The facts of what a path names, symlinks followed, as open_read gives them:
// kind, size, and the two facts of trust (the owner, and write permission for anyone else).
TEST(FileSystem, FactsOfAPath) {
  support::TempDir dir;
  support::write_file(dir / "f", "12345");
  ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("f", (dir / "link").c_str()), 0);
  using Kind = fs::FileFacts::Kind;
  const struct {
    const char* name;
    mode_t mode;  // set on "f" before the row; 0 for the other paths
    Kind kind;
    uint64_t size;
    bool writable_by_others;
    int open_error;  // what open_read gives, 0 for a descriptor
  } rows[] = {
      {"f", 0644, Kind::Regular, 5, false, 0},
      {"f", 0600, Kind::Regular, 5, false, 0},
      {"f", 0664, Kind::Regular, 5, true, 0},  // the group may write
      {"f", 0646, Kind::Regular, 5, true, 0},  // everyone may write
      {"f", 0444, Kind::Regular, 5, false, 0},
      {"link", 0, Kind::Regular, 5, false, 0},  // followed to "f", mode 0444 from the row above
      {"d", 0, Kind::Directory, 0, false, EISDIR},
      {"fifo", 0, Kind::Other, 0, false, fs::NOT_REGULAR},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.mode));
    if (row.mode != 0) {
      ASSERT_EQ(::chmod((dir / "f").c_str(), row.mode), 0);
    }
    // open_read looks at the file it opened, and says what it looked at when it reads nothing.
    fs::FileFacts facts;
    auto fd = fs::open_read(dir / row.name, facts);
    EXPECT_EQ(fd ? 0 : fd.error(), row.open_error);
    EXPECT_EQ(facts.kind, row.kind);
    if (row.kind == Kind::Regular) {
      EXPECT_EQ(facts.size, row.size);
    }
    EXPECT_TRUE(facts.owned_by_user_or_admin);  // made by this process
    EXPECT_EQ(facts.writable_by_others, row.writable_by_others);
  }
  fs::FileFacts facts;
  EXPECT_TRUE(fs::is_missing(fs::open_read(dir / "none", facts).error()));
  ASSERT_EQ(::symlink("none", (dir / "dangling").c_str()), 0);
  EXPECT_TRUE(fs::is_missing(fs::open_read(dir / "dangling", facts).error()));
  // A file of another user: owned by neither the process's user nor root. Only root can give
  // a file away.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((dir / "f").c_str(), 12345, 12345), 0);
    ASSERT_TRUE(fs::open_read(dir / "f", facts));
    EXPECT_FALSE(facts.owned_by_user_or_admin);
    ASSERT_EQ(::chown((dir / "f").c_str(), 0, 0), 0);
    ASSERT_TRUE(fs::open_read(dir / "f", facts));
    EXPECT_TRUE(facts.owned_by_user_or_admin);  // root's, and root is the admin
  }
}

// What a glob needs of the file system: whether a path is a directory (symlinks followed),
// whether it names an entry at all (a dangling symlink does), and a directory's names.
TEST(FileSystem, DirectoriesEntriesAndListings) {
  support::TempDir dir;
  support::write_file(dir / "d/a", "");
  support::write_file(dir / "d/.b", "");
  ASSERT_EQ(::mkdir((dir / "empty").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("d", (dir / "to-d").c_str()), 0);
  ASSERT_EQ(::symlink("none", (dir / "dangling").c_str()), 0);
  const struct {
    const char* path;
    bool directory, entry;
    std::vector<std::string> listed;  // sorted; "-" alone when the listing cannot be opened
  } rows[] = {
      {"d", true, true, {".b", "a"}},   {"to-d", true, true, {".b", "a"}},
      {"empty", true, true, {}},        {"d/a", false, true, {"-"}},
      {"dangling", false, true, {"-"}}, {"none", false, false, {"-"}},
      {"d/a/x", false, false, {"-"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(fs::is_directory(dir / row.path), row.directory);
    EXPECT_EQ(fs::entry_exists(dir / row.path), row.entry);
    std::vector<std::string> names;
    bool opened = fs::visit_directory(dir / row.path, [&](std::string_view name) {
      names.emplace_back(name);
      return true;
    });
    if (!opened) names = {"-"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, row.listed);
  }
  // A visit stopped by its visitor still opened the directory.
  int calls = 0;
  EXPECT_TRUE(fs::visit_directory(dir / "d", [&](std::string_view) { return ++calls < 1; }));
  EXPECT_EQ(calls, 1);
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
