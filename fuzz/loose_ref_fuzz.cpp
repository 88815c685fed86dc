// A loose ref file's contents on their own: an object id or a symbolic ref, never both.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "git/refs/refs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto ref = git::parse_loose_ref(text);
  if (ref && ref->symbolic) (void)git::is_valid_ref_name(ref->target);
  if (ref && !ref->symbolic && ref->target.size() != 0) __builtin_trap();
  return 0;
}
