// Resolves HEAD end to end from a Git directory written from the input: HEAD, a loose ref, the
// packed-refs file and three loose objects (their header and data as given, compressed here)
// under fixed ids, so that symbolic chains, peel lines and tags that name each other are all
// reachable. An error must be safe to show on a terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_objects.hpp"
#include "git/refs/head.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz::split(std::string_view(reinterpret_cast<const char*>(data), size), 6);
  std::string gd = fuzz::scratch() + "/git";
  fuzz::put(gd + "/HEAD", parts[0]);
  fuzz::put(gd + "/refs/heads/main", parts[1]);
  if (!parts[2].empty()) fuzz::put(gd + "/packed-refs", parts[2]);
  fuzz::put_loose_objects(gd, parts, 3);
  auto id = git::resolve_head(gd, gd, {});
  if (!id && id.error().message().empty()) __builtin_trap();
  fuzz::expect_safe(id);
  return 0;
}
