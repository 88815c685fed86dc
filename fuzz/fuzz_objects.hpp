// Loose objects for the fuzz targets that read a repository from disk: parts of the input
// written as the loose objects 1111…, 2222… and 3333…, compressed as Git stores them (the
// header and data as the input gives them).
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz_files.hpp"

namespace fuzz {

/// `data` compressed with zlib; empty when compression fails.
inline std::string compressed(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                1) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

/// The ids of the loose objects put_loose_objects writes.
inline constexpr const char* LOOSE_IDS[] = {"1111111111111111111111111111111111111111",
                                            "2222222222222222222222222222222222222222",
                                            "3333333333333333333333333333333333333333"};

/// Writes parts[first], parts[first + 1] and parts[first + 2], those that are not empty, as the
/// loose objects LOOSE_IDS of Git directory `git_dir`.
inline void put_loose_objects(const std::string& git_dir,
                              const std::vector<std::string_view>& parts, size_t first) {
  for (size_t i = 0; i < 3; ++i) {
    const std::string hex = LOOSE_IDS[i];
    if (!parts[first + i].empty())
      put(git_dir + "/objects/" + hex.substr(0, 2) + "/" + hex.substr(2),
          compressed(parts[first + i]));
  }
}

}  // namespace fuzz
