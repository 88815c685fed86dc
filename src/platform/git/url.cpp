#include "git/url.hpp"

#include "text/ascii.hpp"

namespace git {
namespace {

using text::ascii::is_alnum;

// A digit may come first, but `+`, `-` and `.` may not.
bool is_scheme_char(char c, bool first) {
  return is_alnum(c) || (!first && (c == '+' || c == '-' || c == '.'));
}

/// Length of the run of scheme characters at the start of `text` (0 when there is none).
size_t scheme_length(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && is_scheme_char(text[n], n == 0))
    ++n;
  return n;
}

/// Git's url_decode: "%XX" becomes its byte, except "%00"; anything else is copied.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both digits inside the text: in `%41` the last digit sits at `i + 2` = 2,
    // below the size of 3, and the result is `A`.
    if (text[i] == '%' && i + 2 < text.size() && text::ascii::hex_value(text[i + 1]) >= 0 &&
        text::ascii::hex_value(text[i + 2]) >= 0) {
      int v = text::ascii::hex_value(text[i + 1]) * 16 + text::ascii::hex_value(text[i + 2]);
      // For `%00` control falls through and the `%` is copied, so decoding adds no NUL byte; the
      // two zeros follow as ordinary characters.
      if (v > 0) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool is_plain_host_char(char c) {
  return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '*';
}

// Lowers ASCII letters only when every character is a plain host character. One other character,
// such as the brackets of an IPv6 address, leaves the whole host as written.
std::string normalize_host(std::string_view host) {
  std::string out(host);
  for (char c : out)
    if (!is_plain_host_char(c)) return out;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

[[nodiscard]] err::Result<std::optional<unsigned>> parse_port(std::string_view text) {
  if (text.empty()) return std::optional<unsigned>{};  // a bare trailing ':' is dropped
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return err::fail("URL has an invalid port number");
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so `value` never exceeds 655359 and cannot overflow however long
    // the text is. Leading zeros are accepted: `0022` is 22.
    if (value > 65535) return err::fail("URL has an invalid port number");
  }
  // Port 0 names no service: nothing can be reached there, nor any web page served.
  if (value == 0) return err::fail("URL has an invalid port number");
  return std::optional<unsigned>{static_cast<unsigned>(value)};
}

/// Splits `[user[:password]@]hostport` at the given '@' into `url`, returning the hostport.
std::string_view take_userinfo(std::string_view authority, size_t at, Url& url) {
  if (at == std::string_view::npos) return authority;
  std::string_view info = authority.substr(0, at);
  // The first colon splits, so a password may hold colons: `u:a:b` gives user `u` and password
  // `a:b`. An `@` with nothing before it sets an empty user, which differs from no user.
  size_t colon = info.find(':');
  url.user = std::string(info.substr(0, colon));
  if (colon != std::string_view::npos) url.password = std::string(info.substr(colon + 1));
  return authority.substr(at + 1);
}

/// The '@' that ends the user part for ssh-like forms: the last one before any '['.
size_t ssh_user_end(std::string_view authority) {
  // For `a@b@host` the user is `a@b`. An `@` inside or after a bracket is not considered.
  return authority.substr(0, authority.find('[')).rfind('@');
}

/// Fills host and port from `host[:port]`, `[host]`, `[host:port]` or `[v6]:port`.
[[nodiscard]] err::Result<void> take_hostport(std::string_view text, bool host_required, Url& url) {
  std::string_view host = text;
  std::string_view port_text;
  // Declared out here because `host` may point into it until the end of the function.
  std::string bracketed;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return err::fail("URL has an unclosed '[' in its host");
    std::string_view inside = text.substr(1, close - 1);
    std::string_view after = text.substr(close + 1);
    if (!after.empty() && after[0] != ':') return err::fail("URL has text after its host");
    if (!after.empty()) port_text = after.substr(1);
    // The number of colons inside the brackets decides: two or more mean IPv6, one means
    // `host:port`, none a plain host.
    size_t colon = inside.find(':');
    if (colon != std::string_view::npos && inside.find(':', colon + 1) != std::string_view::npos) {
      bracketed.append(1, '[').append(inside).append(1, ']');  // IPv6 keeps its brackets
      host = bracketed;
    } else if (colon != std::string_view::npos) {
      // `[h:22]:23` would give two ports, so no text may follow the bracket in this form.
      if (!after.empty()) return err::fail("URL has an invalid port number");
      host = inside.substr(0, colon);
      port_text = inside.substr(colon + 1);
    } else {
      host = inside;
    }
  } else if (size_t colon = text.find(':'); colon != std::string_view::npos) {
    // For an unbracketed `a:b:c` the port text is `b:c`, which `parse_port` refuses.
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
  }
  auto port = parse_port(port_text);
  if (!port) return std::unexpected(std::move(port.error()));
  url.port = *port;
  // Without a required host, `url.host` stays unset, though a port may already have been stored.
  if (host.empty()) {
    if (host_required) return err::fail("URL has no host");
    return {};
  }
  url.host = normalize_host(host);
  url.host_as_written = std::string(host);
  return {};
}

// The comparison is case-sensitive: `HTTP` is `Other`, for which a host is not required.
Scheme scheme_of(std::string_view name) {
  if (name == "ssh" || name == "ssh+git" || name == "git+ssh") return Scheme::Ssh;
  if (name == "git") return Scheme::Git;
  if (name == "file") return Scheme::File;
  if (name == "http") return Scheme::Http;
  if (name == "https") return Scheme::Https;
  return Scheme::Other;
}

/// ssh:// and git://: authority up to the first '/' after any bracket, the path from there.
[[nodiscard]] err::Result<Url> parse_ssh_or_git(Url url, std::string_view rest) {
  // A bracketed host (`[::1]`, `user@[::1]`) may hold characters that end an authority.
  size_t bracket = rest.starts_with("[") ? 0 : rest.find("@[");
  size_t search_from = 0;
  if (bracket != std::string_view::npos && rest.substr(0, bracket).find('/') == rest.npos) {
    size_t close = rest.find(']', bracket);
    if (close != std::string_view::npos) search_from = close;
  }
  size_t slash = rest.find('/', search_from);
  if (slash == std::string_view::npos) return err::fail("URL has no path");
  std::string_view authority = rest.substr(0, slash);
  std::string_view hostport = take_userinfo(authority, ssh_user_end(authority), url);
  if (auto r = take_hostport(hostport, true, url); !r) return std::unexpected(std::move(r.error()));
  std::string_view path = rest.substr(slash);
  // `/~user/repo` becomes `~user/repo`, so that the path starts at the home directory mark and not
  // at the root.
  if (path.starts_with("/~")) path.remove_prefix(1);
  url.path = std::string(path);
  return url;
}

/// file://: Git ignores the host; the path starts at the first '/' after "file://".
[[nodiscard]] err::Result<Url> parse_file(Url url, std::string_view rest) {
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return err::fail("URL has no path");
  url.path = std::string(rest.substr(slash));
  return url;
}

/// http(s):// and other schemes: `[user[:password]@]host[:port]` up to the first '/', '?' or
/// '#', then the path (with any query and fragment) as written; an empty path becomes "/".
[[nodiscard]] err::Result<Url> parse_hierarchical(Url url, std::string_view rest,
                                                  bool host_required) {
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // The first `@` ends the user part here, while the ssh forms take the last one before a bracket.
  std::string_view hostport = take_userinfo(authority, authority.find('@'), url);
  if (auto r = take_hostport(hostport, host_required, url); !r)
    return std::unexpected(std::move(r.error()));
  // When a query follows the host directly, the path begins with the `?`; no `/` is put in front.
  url.path = end == std::string_view::npos ? std::string("/") : std::string(rest.substr(end));
  return url;
}

[[nodiscard]] err::Result<Url> parse_scheme_url(std::string_view text, size_t name_len) {
  Url url;
  url.scheme_name = std::string(text.substr(0, name_len));
  url.scheme = scheme_of(url.scheme_name);
  std::string_view rest = text.substr(name_len + 3);
  switch (url.scheme) {
    case Scheme::Ssh:
    case Scheme::Git:
    case Scheme::File: {
      // Decoding comes before splitting, so an encoded `/`, `@` or `:` acts as a separator. The
      // decoded text is local to this block; the parsers called here copy what they keep before it
      // goes away. Web and other schemes are split undecoded.
      std::string decoded = percent_decode(rest);
      if (url.scheme == Scheme::File) return parse_file(std::move(url), decoded);
      return parse_ssh_or_git(std::move(url), decoded);
    }
    case Scheme::Http:
    case Scheme::Https:
      return parse_hierarchical(std::move(url), rest, true);
    case Scheme::Other:
      break;
  }
  return parse_hierarchical(std::move(url), rest, false);
}

/// The ':' that separates host and path in the scp-like form: the first one outside brackets.
size_t scp_separator(std::string_view text) {
  // In `[::1]:repo` the colons within the brackets are passed over and the one at index 5 is
  // returned.
  bool in_brackets = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') in_brackets = true;
    if (text[i] == ']') in_brackets = false;
    if (text[i] == ':' && !in_brackets) return i;
  }
  return std::string_view::npos;
}

[[nodiscard]] err::Result<Url> parse_scp_like(std::string_view text) {
  Url url;
  url.scheme = Scheme::Ssh;
  url.scheme_name = "ssh";
  url.scp_like = true;
  size_t sep = scp_separator(text);
  if (sep == std::string_view::npos) {
    // Text that gets here has a colon, since `is_local_path` took the rest, but it lies behind a
    // `[`. The last bracket being an opening one tells an unclosed host from a missing path.
    size_t open = text.rfind('['), close = text.rfind(']');
    if (open != text.npos && (close == text.npos || close < open))
      return err::fail("URL has an unclosed '[' in its host");
    return err::fail("URL has no path");
  }
  std::string_view authority = text.substr(0, sep);
  std::string_view hostport = take_userinfo(authority, ssh_user_end(authority), url);
  // Catches brackets in the middle of a host, as in `h[a:b]:path`. `take_hostport` would split at
  // the inner colon and blame the port instead.
  if (!hostport.empty() && hostport[0] != '[' && hostport.find(':') != hostport.npos)
    return err::fail("URL has an invalid host");
  if (auto r = take_hostport(hostport, true, url); !r) return std::unexpected(std::move(r.error()));
  // The path is kept as it stands, without a leading `/` added, and may be empty, as in `host:`.
  url.path = std::string(text.substr(sep + 1));
  return url;
}

// A `/` before the first colon makes the text a path: `./a:b` is local, `a:b` is not.
bool is_local_path(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return true;
  size_t slash = text.find('/');
  return slash != std::string_view::npos && slash < colon;
}

}  // namespace

err::Result<Url> parse_url(std::string_view text) {
  if (text.empty()) return err::fail("URL is empty");
  size_t name_len = scheme_length(text);
  // Everything after the `::` is kept as the path, neither split nor decoded.
  if (name_len > 0 && text.substr(name_len).starts_with("::")) {
    Url url;
    url.scheme = Scheme::Other;
    url.scheme_name = std::string(text.substr(0, name_len));
    url.path = std::string(text.substr(name_len + 2));
    return url;
  }
  if (name_len > 0 && text.substr(name_len).starts_with("://"))
    return parse_scheme_url(text, name_len);
  if (is_local_path(text)) {
    Url url;
    url.scheme = Scheme::File;
    url.scheme_name = "file";
    url.path = std::string(text);
    return url;
  }
  return parse_scp_like(text);
}

}  // namespace git
