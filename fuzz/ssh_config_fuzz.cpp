// libFuzzer target for the OpenSSH client configuration reader: the first line of the input is
// the host, the rest the configuration text. Any bytes must give a host name or nothing, and a
// host name keeps the reader's promises: lower-case letters, and no longer than 4,096 bytes
// however often HostName repeats `%h`.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ssh/resolver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::string_view host = input.substr(0, newline);
  auto name = ssh::detail::resolve_in_text(host, input.substr(newline + 1));
  if (!name) return 0;
  if (name->size() > 4096) __builtin_trap();
  for (char c : *name)
    if (c >= 'A' && c <= 'Z') __builtin_trap();
  return 0;
}
