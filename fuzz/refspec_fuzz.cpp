// libFuzzer target for the refspec grammar: the first byte picks fetch or push, the rest is the
// refspec. Any bytes must give a refspec or an error, and a parsed refspec keeps its invariants.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "git/refspec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto kind = (data[0] & 1) ? git::RefspecKind::Push : git::RefspecKind::Fetch;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto spec = git::parse_refspec(text, kind);
  if (!spec) {
    if (spec.error().message().empty()) __builtin_trap();
    return 0;
  }
  if (spec->matching) return 0;
  if (spec->negative && (spec->dst || spec->force || spec->src.empty())) __builtin_trap();
  bool src_glob = spec->src.find('*') != std::string_view::npos;
  if (src_glob != spec->pattern) __builtin_trap();
  if (spec->dst && !spec->dst->empty() &&
      (spec->dst->find('*') != std::string_view::npos) != spec->pattern)
    __builtin_trap();
  if (spec->src.find_first_of(" ~^:?[\\\t\n") != std::string_view::npos &&
      !(kind == git::RefspecKind::Push && spec->dst && !spec->pattern))
    __builtin_trap();
  return 0;
}
