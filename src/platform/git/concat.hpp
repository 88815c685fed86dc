// Paths and other strings made of a few pieces, in one allocation.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace git::detail {

/// The pieces one after the other. (`a + "/" + b` makes a string for each `+`.)
[[nodiscard]] inline std::string concat(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces)
    size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces)
    out.append(piece);
  return out;
}

}  // namespace git::detail
