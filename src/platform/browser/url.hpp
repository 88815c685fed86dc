// A minimal parser and serialiser of absolute URLs: enough to hand a browser a URL in its
// canonical form, and to refuse text that is not an absolute URL.
//
// The canonical form follows the WHATWG URL standard for the parts it covers: the scheme and
// the host of a special scheme (http, https, ws, wss, ftp, file) are lower-cased, a default
// port is dropped, an empty path of a special scheme becomes "/", backslashes in a special
// scheme's path count as slashes, tabs and line breaks are removed, and bytes that may not
// appear literally (controls, space, non-ASCII and a few others per component) are
// percent-encoded. Dot segments are kept as written; hosts must be ASCII (no IDNA mapping).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace browser {

struct Url {
  std::string scheme;                   // lower-case, without the ':'
  bool has_authority = false;           // whether "//" follows the scheme
  std::string userinfo;                 // "user" or "user:password", percent-encoded as needed
  std::string host;                     // lower-cased for special schemes; may be empty
  std::optional<std::string> port;      // decimal digits; absent when empty or the default
  std::string path;                     // starts with '/' for special schemes
  std::optional<std::string> query;     // without the '?'
  std::optional<std::string> fragment;  // without the '#'

  /// The canonical text of the URL.
  std::string serialize() const;
};

/// Parses `text` as an absolute URL. Fails with "invalid URL: {reason}" when it has no scheme
/// or a special scheme's authority is malformed.
[[nodiscard]] err::Result<Url> parse_url(std::string_view text);

}  // namespace browser
