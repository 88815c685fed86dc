// Resolves HEAD end to end from a Git directory written from the input: HEAD, a loose ref, the
// packed-refs file and three loose objects (their header and data as given, compressed here)
// under fixed ids, so that symbolic chains, peel lines and tags that name each other are all
// reachable. An error must be safe to show on a terminal.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_files.hpp"
#include "git/refs/head.hpp"

namespace {

std::string compressed(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                1) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz::split(std::string_view(reinterpret_cast<const char*>(data), size), 6);
  std::string gd = fuzz::scratch() + "/git";
  fuzz::put(gd + "/HEAD", parts[0]);
  fuzz::put(gd + "/refs/heads/main", parts[1]);
  if (!parts[2].empty()) fuzz::put(gd + "/packed-refs", parts[2]);
  const char* ids[] = {"1111111111111111111111111111111111111111",
                       "2222222222222222222222222222222222222222",
                       "3333333333333333333333333333333333333333"};
  for (int i = 0; i < 3; ++i) {
    std::string hex = ids[i];
    if (!parts[3 + i].empty())
      fuzz::put(gd + "/objects/" + hex.substr(0, 2) + "/" + hex.substr(2),
                compressed(parts[3 + i]));
  }
  auto id = git::resolve_head(gd, gd, {});
  if (!id && id.error().message().empty()) __builtin_trap();
  fuzz::expect_safe(id);
  return 0;
}
