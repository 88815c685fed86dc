// Support for the fuzz targets that read a repository from disk: the input is cut into the
// contents of several files, and a scratch directory (one per process) holds them.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

/// `input` cut at each byte 0x01 into at least `n` parts (missing ones empty).
inline std::vector<std::string_view> split(std::string_view input, size_t n) {
  std::vector<std::string_view> parts;
  while (true) {
    size_t cut = input.find('\x01');
    parts.push_back(input.substr(0, cut));
    if (cut == std::string_view::npos) break;
    input.remove_prefix(cut + 1);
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
