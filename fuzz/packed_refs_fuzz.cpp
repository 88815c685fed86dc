// Fuzzes the packed-refs reader: header parsing and both lookup strategies on
// arbitrary bytes. Every error must be safe to show on a terminal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_files.hpp"
#include "git/refs/refs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Small windows put window edges inside records and peel lines.
  auto refs = git::PackedRefs::parse(bytes, "packed-refs", 1 + size % 97);
  fuzz::expect_safe(refs);
  if (!refs) return 0;
  for (std::string_view name : {"HEAD", "refs/heads/main", "refs/tags/v1", "refs/heads/a", "zzzz"})
    fuzz::expect_safe(refs->find(name));
  (void)git::parse_loose_ref(bytes);
  (void)git::is_valid_ref_name(bytes);
  return 0;
}
