// libFuzzer target for the values of `quarvel.host`: a value taken as a host name is matched by
// every remote that names that host, in any letter case and URL form, since the remote's host is
// compared exactly; and the address built on it names that host again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "git/url.hpp"
#include "lib_cli/src/lib/hosts.hpp"
#include "text/ascii.hpp"

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = text::ascii::to_upper(c);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view value(reinterpret_cast<const char*>(data), size);
  auto host = lib_cli::host_name(value);
  if (!host) return 0;
  auto matches = [&](const std::string& remote) {
    auto url = git::parse_url(remote);
    return url && url->host == *host;
  };
  const std::string as_written(value);
  if (!matches("https://" + *host + "/o/r")) __builtin_trap();  // the address
  if (!matches("https://" + as_written + ":8443/o/r")) __builtin_trap();
  if (!matches("http://user@" + upper(value) + "/o/r")) __builtin_trap();
  if (!matches("git@" + as_written + ":o/r.git")) __builtin_trap();
  if (!matches("ssh://git@" + upper(value) + ":22/o/r")) __builtin_trap();
  return 0;
}
