// Fuzzes the pack reader. The input is a pack index and a pack, split at the
// position named by its first two bytes; every object the index lists is looked
// up, kind and contents, and the input is also tried as a delta against a fixed
// base, as a loose object header and as an alternates file. Every error must be safe to show
// on a terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_files.hpp"
#include "git/odb/odb.hpp"
#include "git/odb/pack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::expect_safe(git::apply_delta("0123456789abcdef", bytes, 1 << 16));
  (void)git::parse_loose_header(bytes);
  // An alternates entry is a path, never empty: the reader looks at its first byte.
  for (const std::string& entry : git::parse_alternates(bytes))
    if (entry.empty()) __builtin_trap();
  if (size < 2) return 0;
  size_t split = (size_t{data[0]} << 8 | data[1]) + 2;
  if (split > size) return 0;
  // Small windows put window edges inside headers, ids and streams.
  size_t window = 1 + size % 97;
  auto index = git::PackIndex::parse(bytes.substr(2, split - 2), "fuzz.idx", window);
  fuzz::expect_safe(index);
  if (!index) return 0;
  auto pack = git::Pack::parse(bytes.substr(split), std::move(*index), "fuzz.pack", window);
  fuzz::expect_safe(pack);
  if (!pack) return 0;
  std::string_view idx = bytes.substr(2, split - 2);
  for (uint32_t i = 0; i < pack->index().count() && i < 64; ++i) {
    git::ObjectId id;
    for (size_t b = 0; b < id.size(); ++b)
      id[b] = static_cast<unsigned char>(idx[1032 + 20 * i + b]);
    auto offset = pack->index().find(id);
    fuzz::expect_safe(offset);
    if (!offset || !*offset) continue;
    fuzz::expect_safe(pack->kind_at(**offset));
    static constexpr err::Bound ALLOWANCE{"inflate", 8 << 20, "bytes of objects in one run"};
    err::Budget budget(ALLOWANCE);
    fuzz::expect_safe(pack->read_at(**offset, 1 << 20, budget));
    fuzz::expect_safe(pack->read_prefix_at(**offset, 64, 1 << 20, budget));
  }
  return 0;
}
