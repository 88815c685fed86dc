// libFuzzer target for the refspec grammar: the first byte picks fetch or push, the rest is the
// refspec. Any bytes must give a refspec or an error safe to show on a terminal, and a parsed
// refspec keeps its invariants.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_files.hpp"
#include "git/refspec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto kind = (data[0] & 1) ? git::RefspecKind::Push : git::RefspecKind::Fetch;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto refspec = git::parse_refspec(text, kind);
  if (!refspec) {
    if (refspec.error().message().empty()) __builtin_trap();
    fuzz::expect_safe_error(refspec.error());
    return 0;
  }
  if (refspec->matching) return 0;
  if (refspec->negative && (refspec->dst || refspec->force || refspec->src.empty()))
    __builtin_trap();
  bool src_glob = refspec->src.find('*') != std::string_view::npos;
  if (src_glob != refspec->pattern) __builtin_trap();
  if (refspec->dst && !refspec->dst->empty() &&
      (refspec->dst->find('*') != std::string_view::npos) != refspec->pattern)
    __builtin_trap();
  if (refspec->src.find_first_of(" ~^:?[\\\t\n") != std::string_view::npos &&
      !(kind == git::RefspecKind::Push && refspec->dst && !refspec->pattern))
    __builtin_trap();
  return 0;
}
