// Git's remote URL forms, parsed into scheme, user, password, host, port and path.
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
  std::optional<std::string> host;  // lower-cased when made only of [A-Za-z0-9._*-]
  std::optional<unsigned> port;
  std::string path;  // raw bytes
  bool scp_like = false;
};

/// Parses `text` as Git does (scp-like, scheme://, local path).
err::Result<Url> parse_url(std::string_view text);

}  // namespace git
