// Support for the fuzz targets: the check that whatever they make an error say could go to a
// terminal as it is; and, for the targets that read a repository from disk, the input cut into
// the contents of several files and a scratch directory (one per process) to hold them.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "text/text.hpp"

namespace fuzz {

/// Traps unless `shown` can be written to a terminal as it is: well-formed UTF-8 without any
/// character of text::is_shown_escaped (C0 and C1 controls, DEL, line and paragraph
/// separators, format and bidirectional characters, characters that show nothing), a line feed
/// excepted when `lines`.
inline void expect_terminal_safe(std::string_view shown, bool lines) {
  for (size_t pos = 0; pos < shown.size();) {
    text::Utf8Step step = text::decode_utf8(shown.substr(pos));
    if (!step.valid) __builtin_trap();
    if (step.code_point == '\n' ? !lines : text::is_shown_escaped(step.code_point))
      __builtin_trap();
    pos += step.length;
  }
}

/// An error as the report shows it: the outermost message and each cause on one line, and the
/// full rendering with the causes (what the Debug level prints) safe in every line.
inline void expect_safe_error(const err::Error& error) {
  expect_terminal_safe(error.message().view(), false);
  for (const std::string& cause : error.causes())
    expect_terminal_safe(cause, false);
  expect_terminal_safe(error.render(), true);
}

/// expect_safe_error on the error of a failed result; nothing for a success.
template <class T>
void expect_safe(const err::Result<T>& result) {
  if (!result) expect_safe_error(result.error());
}

/// `input` cut at each `separator` (by default the byte 0x01) into at least `n` parts (missing
/// ones empty).
inline std::vector<std::string_view> split(std::string_view input, size_t n,
                                           std::string_view separator = "\x01") {
  std::vector<std::string_view> parts;
  while (true) {
    size_t cut = input.find(separator);
    parts.push_back(input.substr(0, cut));
    if (cut == std::string_view::npos) break;
    input.remove_prefix(cut + separator.size());
  }
  if (parts.size() < n) parts.resize(n);
  return parts;
}

/// A directory of this process's own, emptied on each call.
inline std::string scratch() {
  static std::string root = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarvel-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec))
    std::filesystem::remove_all(entry.path(), ec);
  return root;
}

/// Writes `content` to `path`, making its directory.
inline void put(const std::string& path, std::string_view content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

}  // namespace fuzz
