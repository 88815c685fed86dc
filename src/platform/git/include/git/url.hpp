// Git's remote URL forms, parsed into scheme, user, password, host, port and path.
//
// Classification follows Git, in this order:
//   1. `<helper>::<address>`: a remote helper (Scheme::Other, no host, the address as path);
//   2. `<scheme>://...`: a URL; "ssh", "ssh+git", "git+ssh", "git", "file", "http" and "https"
//      are known (names compared case-sensitively), every other name is Scheme::Other;
//   3. a local path when the text has no ':' or a '/' before its first ':';
//   4. otherwise scp-like SSH, `[user@]host:path` (brackets: `[host:port]:path`, `[::1]:path`).
//
// ssh://, git:// and file:// URLs are percent-decoded as a whole before they are split (as Git
// does); http(s) and other schemes keep their escapes. The path is kept as raw bytes. A host
// made only of ASCII letters, digits, '-', '.', '_' and '*' is lower-cased; any other host is
// kept as written. IPv6 literals keep their brackets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace git {

enum class Scheme { File, Git, Ssh, Http, Https, Other };

struct Url {
  Scheme scheme = Scheme::File;
  std::string scheme_name;  // as written ("ssh+git", "ftp", ...); "ssh" for the scp-like form
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> host;  // absent for local paths, file:// and helper addresses
  std::optional<std::string> host_as_written;  // `host` before lower-casing: what ssh is given
  std::optional<unsigned> port;
  std::string path;  // raw bytes
  bool scp_like = false;
};

/// Parses `text` as Git does (see above). Fails on an empty text, a missing host where the form
/// needs one (ssh, git, http, https, scp-like), a missing path (ssh://, git://, file://), a
/// port that is not a decimal number up to 65535, and an unclosed '['.
[[nodiscard]] err::Result<Url> parse_url(std::string_view text);

}  // namespace git
