// The shape of the system's paths, for the readers that take paths apart and put them together
// (the upward search for a repository, the paths Git writes into its files): which character
// separates components, where the root of an absolute path ends.
//
// Windows paths take either separator and start with a drive (`C:/`), a share
// (`//server/share/`) or, as the system's long form, `\\?\` before either; the program keeps them
// in the generic form, with `/` between components and no `\\?\`. Every function takes the
// style it applies so that the Windows rules are checked on every system; NATIVE is the running
// system's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fs {

enum class PathStyle { Posix, Windows };
#ifdef _WIN32
inline constexpr PathStyle NATIVE = PathStyle::Windows;
#else
inline constexpr PathStyle NATIVE = PathStyle::Posix;
#endif

/// Whether `c` separates components: `/`, and on Windows `\` too.
[[nodiscard]] constexpr bool is_separator(char c, PathStyle style = NATIVE) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

/// `path` in the generic form: on Windows every `\` made `/`, and the long forms `\\?\C:\…` and
/// `\\?\UNC\server\share\…` made `C:/…` and `//server/share/…`. On POSIX `path` unchanged, `\`
/// being a character of names there.
[[nodiscard]] std::string generic_form(std::string_view path, PathStyle style = NATIVE);

/// The length of the root of `path` (in the generic form): 0 for a relative path. POSIX: 1 for
/// a path starting with `/`. Windows: `C:/` (3), or `C:` (2) for a path relative to the current
/// directory of drive C; `//server/share/` (or all of `//server/share`, `//server`); `/` (1) for
/// a path from the root of the current drive.
[[nodiscard]] size_t root_length(std::string_view path, PathStyle style = NATIVE);

/// Whether Git takes `path` (in the generic form) as absolute rather than relative to a
/// directory: POSIX, when it starts with `/`; Windows (as Git for Windows decides), when it
/// starts with `/` or with a drive letter and a colon.
[[nodiscard]] bool is_absolute(std::string_view path, PathStyle style = NATIVE);

}  // namespace fs
