// libFuzzer target for the Git URL parser: any bytes must give a URL or an error safe to show on
// a terminal, and a parsed URL keeps the parser's promises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_files.hpp"
#include "git/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto url = git::parse_url(text);
  if (!url) {
    if (url.error().message().empty()) __builtin_trap();
    fuzz::expect_safe_error(url.error());
    return 0;
  }
  if (url->host && url->host->empty()) __builtin_trap();
  if (url->port && *url->port > 65535) __builtin_trap();
  bool needs_host = url->scheme == git::Scheme::Ssh || url->scheme == git::Scheme::Git ||
                    url->scheme == git::Scheme::Http || url->scheme == git::Scheme::Https;
  if (needs_host && !url->host) __builtin_trap();
  if (url->scheme == git::Scheme::File && url->host) __builtin_trap();
  if (url->host) {
    bool plain = true;
    for (char c : *url->host)
      plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '*');
    for (char c : *url->host)
      if (plain && c >= 'A' && c <= 'Z') __builtin_trap();
  }
  return 0;
}
