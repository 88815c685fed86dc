/*
 * Parses an absolute URL into encoded components and writes them back as one canonical text.
 * parse_url cleans the input, then cuts pieces off a shrinking view: scheme, authority, fragment,
 * query, and what remains is the path. Whether the scheme is in the special table steers nearly
 * every step: which slashes count, whether a host is required, which bytes are escaped. The views
 * point into the cleaned string local to parse_url, so pieces are copied into the Url as they are
 * encoded.
 */
#include "url.hpp"
#include "text/ascii.hpp"

#include <array>
#include <charconv>
#include <utility>

namespace browser {
namespace {

struct SpecialScheme {
  std::string_view name;
  std::string_view default_port;  // empty: none (file)
};

constexpr std::array<SpecialScheme, 6> SPECIAL_SCHEMES{{
    {"http", "80"},
    {"https", "443"},
    {"ws", "80"},
    {"wss", "443"},
    {"ftp", "21"},
    {"file", ""},
}};

// Null means "not special", and the other functions branch on that. The comparison is exact, so
// the scheme must already be lower-cased, as split_scheme leaves it. The pointer refers to the
// static table and stays valid.
const SpecialScheme* special_scheme(std::string_view scheme) {
  for (const auto& s : SPECIAL_SCHEMES) {
    if (s.name == scheme) return &s;
  }
  return nullptr;
}

std::unexpected<err::Error> invalid(text::Literal reason) {
  return err::fail("invalid URL: " + text::Message(reason));
}

// Controls, DEL and everything outside ASCII: never written literally.
bool is_c0_or_non_ascii(unsigned char c) {
  return c < 0x20 || c >= 0x7f;
}

enum class Component { Userinfo, Path, OpaquePath, Query, SpecialQuery, Fragment };

// '%' is in none of the sets, so escapes already present pass through unchanged: "%20" does not
// become "%2520". The backslash is missing from the Path set on purpose of make_path, which turns
// it into '/' after encoding.
bool must_encode(Component component, unsigned char c) {
  if (is_c0_or_non_ascii(c)) return true;
  const auto in = [c](std::string_view set) { return set.find(static_cast<char>(c)) != set.npos; };
  switch (component) {
    case Component::OpaquePath:
      return false;
    case Component::Fragment:
      return in(" \"<>`");
    case Component::Query:
      return in(" \"#<>");
    case Component::SpecialQuery:
      return in(" \"#<>'");
    case Component::Path:
      return in(" \"#<>?`{}");
    case Component::Userinfo:
      return in(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

std::string encode(std::string_view text, Component component) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, because a negative char would give a bad index into HEX. Bytes are escaped one at
    // a time, so a UTF-8 "é" (C3 A9) becomes "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    if (must_encode(component, c)) {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0xf];
    } else {
      out += ch;
    }
  }
  return out;
}

// Leading and trailing controls and spaces are dropped; tabs and line breaks anywhere too.
std::string clean(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
    text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// A host byte that no host may contain ('%' is allowed in opaque hosts only).
bool forbidden_host_byte(unsigned char c, bool special) {
  if (c <= 0x20 || c >= 0x7f) return true;
  if (special && c == '%') return true;
  return std::string_view("#/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_ipv6_literal(std::string_view inside) {
  if (inside.empty()) return false;
  for (char c : inside) {
    if (!(text::ascii::is_digit(c) ||
          (text::ascii::to_lower(c) >= 'a' && text::ascii::to_lower(c) <= 'f') || c == ':' ||
          c == '.')) {
      return false;
    }
  }
  return true;
}

[[nodiscard]] err::Result<std::string> parse_host(std::string_view text, bool special) {
  if (!text.empty() && text.front() == '[') {
    // A lone "[" fails on the first test, so size() - 2 is not computed for a text of length 1.
    // Only the characters between the brackets are checked, not the grouping of the address.
    if (text.back() != ']' || !valid_ipv6_literal(text.substr(1, text.size() - 2))) {
      return invalid("invalid IPv6 address");
    }
  } else {
    for (char c : text) {
      if (forbidden_host_byte(static_cast<unsigned char>(c), special)) {
        return invalid("invalid host");
      }
    }
  }
  std::string host(text);
  // Hosts of other schemes keep their case.
  if (special) {
    for (char& c : host)
      c = text::ascii::to_lower(c);
  }
  return host;
}

// Digits only; leading zeros dropped; at most 65535; empty means no port.
[[nodiscard]] err::Result<std::optional<std::string>> parse_port(std::string_view text,
                                                                 const SpecialScheme* special) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for unsigned sets ec; trailing text such as "80x" leaves end short of the
  // end of the text.
  if (ec != std::errc() || end != text.data() + text.size() ||
      !text::ascii::is_digit(text.front()) || value > 65535) {
    return invalid("invalid port number");
  }
  std::string port = std::to_string(value);
  // The default port is compared after normalising, so "0443" on https becomes "443" and is
  // dropped. The empty default of file matches no number.
  if (special && port == special->default_port) return std::nullopt;
  return port;
}

std::string parse_userinfo(std::string_view text) {
  const auto colon = text.find(':');
  std::string user = encode(text.substr(0, colon), Component::Userinfo);
  if (colon == std::string_view::npos) return user;
  std::string password = encode(text.substr(colon + 1), Component::Userinfo);
  // An empty password loses its colon: "user:" gives "user", and ":" alone gives an empty
  // userinfo, which serialize omits along with the '@'. A later colon belongs to the password and
  // is escaped.
  return password.empty() ? user : user + ":" + password;
}

// Parses "userinfo@host:port" into `url`.
[[nodiscard]] err::Result<void> parse_authority(std::string_view text, const SpecialScheme* special,
                                                Url& url) {
  // The last '@' separates the userinfo, so "a@b@host" has host "host" and userinfo "a%40b".
  if (const auto at = text.rfind('@'); at != std::string_view::npos) {
    url.userinfo = parse_userinfo(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  std::size_t host_end = text.find(':');
  // The colons inside brackets are not port separators, so the host ends after ']'. For
  // "[::1]:8080" close is 4, host_end is 5 and the port text is "8080".
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    host_end = close == std::string_view::npos ? text.size() : close + 1;
    if (host_end < text.size() && text[host_end] != ':') return invalid("invalid IPv6 address");
  }
  const std::string_view host_text = text.substr(0, host_end);
  auto host = parse_host(host_text, special != nullptr);
  if (!host) return std::unexpected(std::move(host.error()));
  url.host = std::move(*host);
  // Without a colon host_end is npos, which fails this test and leaves the port empty.
  const std::string_view port_text =
      host_end < text.size() ? text.substr(host_end + 1) : std::string_view();
  auto port = parse_port(port_text, special);
  if (!port) return std::unexpected(std::move(port.error()));
  url.port = std::move(*port);
  const bool is_file = special && special->name == "file";
  if (is_file && (url.port || !url.userinfo.empty())) return invalid("invalid file host");
  if (is_file && url.host == "localhost") url.host.clear();
  if (special && !is_file && url.host.empty()) return invalid("empty host");
  return {};
}

// The scheme, lower-cased, and the text after its ':'.
[[nodiscard]] err::Result<std::pair<std::string, std::string_view>> split_scheme(
    std::string_view text) {
  if (text.empty() || !text::ascii::is_alpha(text.front()))
    return invalid("relative URL without a base");
  std::string scheme;
  // Any valid prefix before a colon counts as a scheme: "localhost:8080" yields scheme "localhost"
  // and rest "8080".
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return std::pair{std::move(scheme), text.substr(i + 1)};
    if (!(text::ascii::is_alpha(c) || text::ascii::is_digit(c) || c == '+' || c == '-' || c == '.'))
      break;
    scheme += text::ascii::to_lower(c);
  }
  return invalid("relative URL without a base");
}

bool is_slash(char c, bool special) {
  return c == '/' || (special && c == '\\');
}

// Removes and returns the authority from `rest`, which starts just after the scheme's ':'.
// Returns nothing when the URL has no authority.
std::optional<std::string_view> take_authority(std::string_view& rest,
                                               const SpecialScheme* special) {
  const bool is_special = special != nullptr;
  const bool two_slashes =
      rest.size() >= 2 && is_slash(rest[0], is_special) && is_slash(rest[1], is_special);
  if (special && special->name == "file") {
    if (!two_slashes) return std::string_view();
    rest.remove_prefix(2);
  } else if (is_special) {
    while (!rest.empty() && is_slash(rest.front(), true))
      rest.remove_prefix(1);
  } else if (two_slashes) {
    rest.remove_prefix(2);
  } else {
    return std::nullopt;
  }
  const auto end = rest.find_first_of(is_special ? "/\\?#" : "/?#");
  const std::string_view authority = rest.substr(0, end);
  // Uses the authority's size, not end, which is npos when no delimiter follows. The delimiter
  // stays in rest for the path, query or fragment.
  rest.remove_prefix(authority.size());
  return authority;
}

std::string make_path(std::string_view text, const SpecialScheme* special, bool has_authority) {
  if (!special) {
    return encode(text, has_authority ? Component::Path : Component::OpaquePath);
  }
  std::string path = encode(text, Component::Path);
  for (char& c : path) {
    // Only literal backslashes are turned; an escaped "%5C" stays. Dot segments such as "/a/../b"
    // are kept as written.
    if (c == '\\') c = '/';
  }
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

}  // namespace

err::Result<Url> parse_url(std::string_view input) {
  const std::string text = clean(input);
  auto scheme = split_scheme(text);
  if (!scheme) return std::unexpected(std::move(scheme.error()));
  Url url;
  url.scheme = std::move(scheme->first);
  std::string_view rest = scheme->second;
  const SpecialScheme* special = special_scheme(url.scheme);

  if (const auto authority = take_authority(rest, special)) {
    url.has_authority = true;
    if (auto ok = parse_authority(*authority, special, url); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  // The fragment must be cut before the query, since a '?' after '#' belongs to the fragment: in
  // "/p#a?b" there is no query.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = encode(rest.substr(hash + 1), Component::Fragment);
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    url.query =
        encode(rest.substr(question + 1), special ? Component::SpecialQuery : Component::Query);
    rest = rest.substr(0, question);
  }
  url.path = make_path(rest, special, url.has_authority);
  return url;
}

std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (has_authority) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += ":" + *port;
  }
  out += path;
  // Tests presence, not content, so a bare trailing "?" or "#" in the input is kept.
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace browser
