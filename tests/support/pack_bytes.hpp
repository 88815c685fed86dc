// Pieces of pack files that tests write byte by byte.
#pragma once

#include <cstdint>
#include <string>

namespace support {

/// Appends `v` to `s` as four bytes, most significant first (pack and index headers).
inline void put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    s += static_cast<char>(v >> shift);
}

/// The header of a pack entry: its type (1-4 an object kind, 6 an offset delta, 7 a reference
/// delta) and its inflated size, as a little-endian varint behind the type bits.
inline std::string pack_entry_header(int type, uint64_t size) {
  std::string out;
  unsigned char c = static_cast<unsigned char>(type << 4 | (size & 15));
  size >>= 4;
  while (size != 0) {
    out += static_cast<char>(c | 0x80);
    c = size & 0x7f;
    size >>= 7;
  }
  out += static_cast<char>(c);
  return out;
}

}  // namespace support
