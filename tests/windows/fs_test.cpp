// The file-system layer on Windows: paths with either separator, the long form, paths longer
// than the plain form takes and non-ASCII names; files read without keeping anyone else from
// them; positioned reads, maps, kinds, real paths and listings.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/fs.hpp"
#include "fs/mapped_file.hpp"
#include "fs/path.hpp"
#include "temp_folder.hpp"
#include "text/wide.hpp"

namespace {

namespace stdfs = std::filesystem;

// A temporary folder of this test's own.
class FsDir : public windows_test::TempDir {
 public:
  FsDir() : windows_test::TempDir(L"quarvel-fs-") {}
};

// Writes `content` to the file at `path` (UTF-8, either separator, any length), folders made.
void write_file(const std::string& path, const std::string& content) {
  std::wstring wide = text::widen(fs::generic_form(path));
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  stdfs::path p(LR"(\\?\)" + wide);
  stdfs::create_directories(p.parent_path());
  // The unnamed stream is closed at the end of this statement, so the content is in the file
  // before the caller opens it. Binary mode keeps line ends as given, which the size checks rely
  // on.
  std::ofstream(p, std::ios::binary) << content;
}

using windows_test::backslashed;

TEST(WindowsFs, PathsInEveryFormNameTheSameFile) {
  FsDir dir;
  ASSERT_FALSE(dir.generic().empty());
  ASSERT_EQ(dir.generic().find('\\'), std::string::npos);
  ASSERT_EQ(fs::root_length(dir.generic()), 3u) << dir.generic();  // `X:/`
  // The three names and their separators alone take 302 characters, past MAX_PATH (260), while
  // each name stays below the 255 that NTFS allows for one component.
  const std::string deep = dir.generic() + "/" + std::string(120, 'a') + "/" +
                           std::string(120, 'b') + "/" + std::string(60, 'c');  // over MAX_PATH
  const std::string unicode = dir.generic() + "/r\xc3\xa9po \xe6\x97\xa5\xe6\x9c\xac";
  write_file(dir.generic() + "/plain/f", "plain");
  write_file(deep + "/f", "deep");
  write_file(unicode + "/f", "unicode");
  // `path` is the spelling that is opened, `real` the single generic form that real_path must
  // return for it.
  const struct {
    std::string what, path, real, content;
  } rows[] = {
      {"generic", dir.generic() + "/plain/f", dir.generic() + "/plain/f", "plain"},
      {"backslashes", backslashed(dir.generic() + "/plain/f"), dir.generic() + "/plain/f", "plain"},
      {"mixed", dir.generic() + "\\plain/f", dir.generic() + "/plain/f", "plain"},
      {"long form", "\\\\?\\" + backslashed(dir.generic() + "/plain/f"), dir.generic() + "/plain/f",
       "plain"},
      {"dot components", dir.generic() + "/plain/./../plain/f", dir.generic() + "/plain/f",
       "plain"},
      {"longer than MAX_PATH", deep + "/f", deep + "/f", "deep"},
      {"longer than MAX_PATH, backslashes", backslashed(deep + "/f"), deep + "/f", "deep"},
      {"non-ASCII", unicode + "/f", unicode + "/f", "unicode"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what + ": " + row.path);
    // The limit of 100 bytes is above the length of each row's content, so it plays no part here.
    auto content = fs::read_small_file(row.path, 100);
    ASSERT_TRUE(content.has_value()) << fs::describe(content.error()).str();
    EXPECT_EQ(*content, row.content);
    auto st = fs::status(row.path);
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->kind, fs::Kind::Regular);
    EXPECT_EQ(st->size, row.content.size());
    EXPECT_TRUE(fs::is_regular_file(row.path));
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so a path that passes this byte count
    // is also short enough in its wide form.
    if (row.real.size() < MAX_PATH) {
      EXPECT_EQ(fs::real_path(row.path), row.real);  // longer ones: RealPathLongerThanMaxPath
    }
  }
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(fs::is_directory(unicode));
  EXPECT_EQ(fs::real_path(unicode), unicode);
}

// Wine's own name for itself: present only there.
bool under_wine() {
  // ntdll.dll is loaded in every Windows process, so its handle can be looked up without loading
  // it, and nothing has to be released.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether the system gives the final path of a file whose path is longer than MAX_PATH.
bool final_paths_past_max_path(const std::string& path) {
  // Asks for attribute access only, which is enough to query the name, and shares everything so
  // that no other open of the file gets in the way.
  HANDLE h =
      ::CreateFileW((L"\\\\?\\" + text::widen(backslashed(path))).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Room for the longest path Windows handles, about 32767 characters, so a failure below is not
  // caused by a short buffer.
  std::wstring buffer(32768, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, buffer.data(), 32768, 0);
  ::CloseHandle(h);
  // GetFinalPathNameByHandleW returns the length of the path, and 0 when it fails.
  return n != 0;
}

// Kept apart from the table of path forms because GTEST_SKIP leaves the whole test: there it would
// also drop the rows that follow.
TEST(WindowsFs, RealPathLongerThanMaxPath) {
  FsDir dir;
  const std::string deep = dir.generic() + "/" + std::string(120, 'a') + "/" +
                           std::string(120, 'b') + "/" + std::string(60, 'c');
  write_file(deep + "/f", "deep");
  // Both conditions are needed: on Windows itself a system call that fails here must show up as a
  // failed test, not as a skipped one.
  if (under_wine() && !final_paths_past_max_path(deep + "/f"))
    GTEST_SKIP() << "Wine's GetFinalPathNameByHandleW fails (ERROR_MORE_DATA) past MAX_PATH";
  for (const std::string& path : {deep + "/f", backslashed(deep + "/f"), deep + "/./f"}) {
    EXPECT_EQ(fs::real_path(path), deep + "/f") << path;
  }
}

TEST(WindowsFs, KindsAndErrors) {
  FsDir dir;
  write_file(dir.generic() + "/f", "12345");
  ::CreateDirectoryW(text::widen(dir.generic() + "/d").c_str(), nullptr);
  // `open_error` is what open_read reports, `kind` what status finds; a folder therefore has both,
  // EISDIR and Directory, while a missing path has no kind.
  const struct {
    std::string path;
    int open_error;  // 0: opens
    std::optional<fs::Kind> kind;
  } rows[] = {
      {dir.generic() + "/f", 0, fs::Kind::Regular},
      {dir.generic() + "/d", EISDIR, fs::Kind::Directory},
      {dir.generic() + "/", EISDIR, fs::Kind::Directory},
      {"NUL", fs::NOT_REGULAR, fs::Kind::Other},  // a device
      {dir.generic() + "/none", ENOENT, std::nullopt},
      {dir.generic() + "/none/f", ENOENT, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    fs::Status st;
    auto fd = fs::open_read(row.path, st);
    EXPECT_EQ(fd ? 0 : fd.error(), row.open_error);
    // The kind is expected in `st` even when open_read refuses the path, as for the folder and the
    // device. For missing paths `st` is not looked at.
    if (row.kind) {
      EXPECT_EQ(st.kind, *row.kind);
    }
    auto followed = fs::status(row.path);
    EXPECT_EQ(followed ? std::optional(followed->kind) : std::nullopt, row.kind);
  }
  // Below a regular file there is nothing; Windows says the path is not found.
  auto below = fs::read_small_file(dir.generic() + "/f/x", 10);
  ASSERT_FALSE(below.has_value());
  // Asks is_missing instead of comparing one error number, so the test holds whichever "not found"
  // code comes back.
  EXPECT_TRUE(fs::is_missing(below.error()));
}

// A file open here never keeps Git from writing, renaming or deleting it.
TEST(WindowsFs, AnOpenFileCanBeChangedRenamedAndDeleted) {
  FsDir dir;
  const std::string f = dir.generic() + "/f";
  write_file(f, "0123456789");
  // The descriptor and the map below both stay open to the end of the test, so each change is
  // tried against the two of them at once.
  auto fd = fs::open_read(f);
  ASSERT_TRUE(fd.has_value());
  auto mapped = fs::MappedFile::open(dir.generic() + "/f");
  ASSERT_TRUE(mapped && *mapped);
  const std::wstring wide = text::widen(f);
  // Windows checks sharing both ways: the handles already open must allow writing, and this one
  // must allow their reading. OPEN_EXISTING does not truncate, so the content is still there for
  // the reads at the end.
  HANDLE writer = ::CreateFileW(wide.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "writing refused: " << ::GetLastError();
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  const std::wstring moved = text::widen(dir.generic() + "/moved");
  // Renaming and deleting need every open handle on the file to share deletion; one without
  // FILE_SHARE_DELETE makes these calls fail with a sharing violation.
  EXPECT_TRUE(::MoveFileExW(wide.c_str(), moved.c_str(), 0)) << ::GetLastError();
  EXPECT_TRUE(::DeleteFileW(moved.c_str())) << ::GetLastError();
  // What was opened still reads.
  char buf[4];
  // Four bytes from offset 6 of the ten are the last ones, "6789", read after the file's name is
  // gone.
  auto n = fs::read_at(fd->get(), 6, buf, sizeof buf);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(std::string(buf, *n), "6789");
  EXPECT_EQ((*mapped)->bytes(), "0123456789");
}

TEST(WindowsFs, PositionedReads) {
  FsDir dir;
  write_file(dir.generic() + "/f", "0123456789");
  auto fd = fs::open_read(dir.generic() + "/f");
  ASSERT_TRUE(fd.has_value());
  // With ten bytes in the file, a read of 4 at offset 8 gives the 2 that are left. At the end (10)
  // and past it (20) the read succeeds with no bytes; it is not an error.
  const struct {
    uint64_t offset;
    size_t size;
    std::string expected;
  } rows[] = {{0, 4, "0123"}, {6, 4, "6789"}, {8, 4, "89"}, {10, 4, ""}, {20, 4, ""}};
  for (const auto& row : rows) {
    std::string buf(row.size, '\0');
    auto n = fs::read_at(fd->get(), row.offset, buf.data(), buf.size());
    ASSERT_TRUE(n.has_value()) << row.offset;
    // Only the first *n bytes count; the rest of the buffer still holds its zero filling.
    EXPECT_EQ(buf.substr(0, *n), row.expected) << row.offset;
  }
  // Reads at offsets do not depend on one another: backwards after forwards still reads what
  // is there.
  std::string buf(2, '\0');
  // The last row read at offset 20, so a read that went on from a shared file position would find
  // nothing here.
  ASSERT_EQ(fs::read_at(fd->get(), 1, buf.data(), 2), size_t{2});
  EXPECT_EQ(buf, "12");
}

TEST(WindowsFs, MapsListingsAndTheCurrentDirectory) {
  FsDir dir;
  // 100000 + 3 bytes span many pages, and the final "end" shows that the map reaches the last of
  // them.
  write_file(dir.generic() + "/big", std::string(100000, 'x') + "end");
  // Windows refuses to create a mapping of a file of length zero, so an empty file is a case of
  // its own: it must open and give no bytes.
  write_file(dir.generic() + "/empty", "");
  write_file(dir.generic() + "/d/\xc3\xa9t\xc3\xa9", "");
  write_file(dir.generic() + "/d/.hidden", "");
  const struct {
    std::string name;
    size_t size;
  } maps[] = {{"big", 100003}, {"empty", 0}};
  for (const auto& row : maps) {
    auto file = fs::MappedFile::open(dir.generic() + "/" + row.name);
    ASSERT_TRUE(file && *file) << row.name;
    EXPECT_EQ((*file)->bytes().size(), row.size) << row.name;
    if (row.size > 0) {
      EXPECT_TRUE((*file)->bytes().ends_with("end"));
    }
  }
  auto missing = fs::MappedFile::open(dir.generic() + "/none");
  // A missing file is no error to MappedFile::open: the outer result holds a value, and the
  // optional inside it is empty.
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());
  auto names = fs::list_directory(dir.generic() + "/d");
  // The order of a listing is not relied on. Sorted by bytes, "." (2E) comes before the C3 that
  // starts the other name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "\xc3\xa9t\xc3\xa9"}));
  // The callback returns true, so false can only come from the folder that is not there.
  EXPECT_FALSE(fs::visit_directory(dir.generic() + "/none", [](std::string_view) { return true; }));
  // The current directory in the generic form.
  wchar_t before[MAX_PATH + 1];
  ::GetCurrentDirectoryW(MAX_PATH + 1, before);
  // Windows does not let a process's current folder be removed, so the old one has to be set again
  // before `dir` is destroyed.
  ASSERT_TRUE(::SetCurrentDirectoryW(text::widen(dir.generic() + "/d").c_str()));
  EXPECT_EQ(fs::current_directory(), dir.generic() + "/d");
  ::SetCurrentDirectoryW(before);
}

TEST(WindowsFs, FilesOfTheProcessAreTheUsers) {
  FsDir dir;
  write_file(dir.generic() + "/f", "x");
  // Two levels: no value when the owner cannot be found out, otherwise whether it is the user. The
  // last check expects the former for a missing file, not a plain false.
  auto owned = fs::owned_by_current_user(dir.generic() + "/f", std::nullopt);
  ASSERT_TRUE(owned.has_value());
  fs::FileFacts facts;
  ASSERT_TRUE(fs::open_read(dir.generic() + "/f", facts));
  // Skipped only when Wine also answers "not owned"; where it does record owners, the checks below
  // run as on Windows.
  if (under_wine() && !*owned)
    GTEST_SKIP() << "Wine records no owner for this file system's files: ownership means nothing";
  EXPECT_TRUE(*owned);
  EXPECT_TRUE(facts.owned_by_user_or_admin);
  EXPECT_FALSE(fs::owned_by_current_user(dir.generic() + "/none", std::nullopt).has_value());
}

}  // namespace
