// The shape of paths, POSIX and Windows alike on every system: the generic form, where the
// root of a path ends, and what Git takes as absolute.
#include <gtest/gtest.h>

#include <string>

#include "fs/path.hpp"

namespace {

using fs::PathStyle;

TEST(Path, GenericFormOfWindowsPaths) {
  const struct {
    const char* path;
    const char* windows;  // POSIX keeps every path as it is
  } rows[] = {
      {"C:\\Users\\me\\repo", "C:/Users/me/repo"},
      {"C:/Users/me\\repo", "C:/Users/me/repo"},
      {"\\\\server\\share\\repo", "//server/share/repo"},
      {"\\\\?\\C:\\very\\long", "C:/very/long"},
      {"\\\\?\\UNC\\server\\share\\repo", "//server/share/repo"},
      {"//?/UNC/server/share", "//server/share"},
      {"\\\\.\\D:\\x", "D:/x"},
      {"\\\\?\\Volume{1234}\\x", "//?/Volume{1234}/x"},  // no drive: only the separators change
      {"relative\\dir", "relative/dir"},
      {"/already/generic", "/already/generic"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(fs::generic_form(row.path, PathStyle::Windows), row.windows);
    EXPECT_EQ(fs::generic_form(row.path, PathStyle::Posix), row.path);
  }
}

TEST(Path, RootsAndAbsolutePaths) {
  const struct {
    const char* path;  // in the generic form
    size_t posix_root, windows_root;
    bool posix_absolute, windows_absolute;
  } rows[] = {
      {"/", 1, 1, true, true},
      {"/usr/src", 1, 1, true, true},  // Windows: the root of the current drive
      {"C:/", 0, 3, false, true},
      {"C:/Users/me", 0, 3, false, true},
      {"c:/x", 0, 3, false, true},
      {"C:", 0, 2, false, true},
      {"C:repo", 0, 2, false,
       true},  // relative to drive C's directory, absolute to Git for Windows
      {"1:/x", 0, 0, false, false},
      {"//server/share/repo/sub", 1, 15, true, true},
      {"//server/share/", 1, 15, true, true},
      {"//server/share", 1, 14, true, true},
      {"//server", 1, 8, true, true},
      {"///x", 1, 1, true, true},
      {"repo/.git", 0, 0, false, false},
      {"", 0, 0, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(fs::root_length(row.path, PathStyle::Posix), row.posix_root);
    EXPECT_EQ(fs::root_length(row.path, PathStyle::Windows), row.windows_root);
    EXPECT_EQ(fs::is_absolute(row.path, PathStyle::Posix), row.posix_absolute);
    EXPECT_EQ(fs::is_absolute(row.path, PathStyle::Windows), row.windows_absolute);
  }
  EXPECT_TRUE(fs::is_separator('\\', PathStyle::Windows));
  EXPECT_FALSE(fs::is_separator('\\', PathStyle::Posix));
}

}  // namespace
