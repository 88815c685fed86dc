// A SHA-1 object id: 20 raw bytes.
#pragma once

#include <array>
#include <string>

namespace git {

using ObjectId = std::array<unsigned char, 20>;

/// The id as 40 lower-case hexadecimal digits.
inline std::string to_hex(const ObjectId& id) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out(40, '0');
  for (size_t i = 0; i < id.size(); ++i) {
    out[2 * i] = DIGITS[id[i] >> 4];
    out[2 * i + 1] = DIGITS[id[i] & 0xF];
  }
  return out;
}

}  // namespace git
