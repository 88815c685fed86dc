// The GitHub Enterprise hosts a user names with `quarvel.host`, read only from configuration a
// repository cannot write: a repository must not be able to send its address to a host of its
// choosing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/config.hpp"
#include "text/message.hpp"

namespace lib_cli {

/// One value of `quarvel.host` as a host name in lower case; nullopt when the value is not a
/// plain host name: dot-separated labels of ASCII letters, digits, '-' and '_', none empty and
/// none starting with '-', at most 253 bytes in all. A scheme, user, port or path (any ':', '@'
/// or '/'), white space, a wildcard or a trailing dot makes the value no host name.
[[nodiscard]] std::optional<std::string> host_name(std::string_view value);

struct ConfiguredHosts {
  std::vector<std::string> hosts;     // lower case, in configuration order
  std::vector<text::Message> warnings;  // one message per value ignored
};

/// The `quarvel.host` values of the system and global files (with what they include) and of the
/// environment's overrides, in merge order; sections of the repository's own files and their
/// includes play no part, whatever the repository's trust. An empty value forgets the hosts
/// before it; a value without "=" or that is no host name is ignored with a warning naming it.
[[nodiscard]] ConfiguredHosts configured_hosts(const git::Config& config);

}  // namespace lib_cli
