#include "lib.hpp"

#include "log/log.hpp"
#include "report.hpp"
#include "term/term.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace lib_cli {

// ---- GitHub address ---------------------------------------------------------------------------

namespace {

/// The default remote: the only remote, else the one named exactly "origin". Candidates are the
/// subsections of `remote` sections that count under the repository's trust.
std::optional<std::string> default_remote_name(const git::Repository& repo) {
  // One pass: whether there is a remote at all, whether they all share one name, and whether
  // one is named "origin".
  std::optional<std::string_view> first;
  bool several = false, origin = false;
  for (const auto& section : repo.config().sections()) {
    if (section.name != "remote" || !section.subsection || !repo.counts(section)) continue;
    std::string_view name = *section.subsection;
    if (!first) first = name;
    several = several || name != *first;
    origin = origin || name == "origin";
  }
  if (!first) return std::nullopt;
  if (!several) return std::string(*first);
  if (origin) return "origin";
  return std::nullopt;
}

/// Whether `host` (as the reader normalised it) names GitHub: the web host itself, its "www."
/// alias (which redirects to it) or its "ssh." host (SSH on port 443 through firewalls).
bool is_github_host(std::string_view host) {
  if (host == GITHUB_HOST) return true;
  for (std::string_view label : {"www.", "ssh."})
    if (host.size() == label.size() + GITHUB_HOST.size() && host.starts_with(label) &&
        host.ends_with(GITHUB_HOST))
      return true;
  return false;
}

/// Whether the host of an ssh URL is an alias that the OpenSSH client configuration turns into
/// a GitHub host (`Host work` / `HostName github.com`). ssh is given the host as written,
/// without the brackets of an IPv6 literal.
bool ssh_alias_of_github(const git::Url& url, const ssh::ConfigFiles& ssh_files) {
  std::string_view alias = url.host_as_written ? *url.host_as_written : *url.host;
  if (alias.size() >= 2 && alias.starts_with('[') && alias.ends_with(']'))
    alias = alias.substr(1, alias.size() - 2);
  auto resolved = ssh::resolve_hostname(alias, ssh_files);
  return resolved && is_github_host(*resolved);
}

/// The "owner/repo[.git]" text of a GitHub URL: host checked, path decoded, scheme's leading
/// '/' removed. An ssh path may start with '/' (`ssh://git@host/owner/repo`, `git@host:/o/r`);
/// that one '/' is removed too, so that it names the same repository as the https form.
[[nodiscard]] err::Result<std::string> github_path(const git::Url& url,
                                                   const ssh::ConfigFiles& ssh_files) {
  if (!url.host) return err::fail("No host found in remote URL");
  if (!is_github_host(*url.host) &&
      !(url.scheme == git::Scheme::Ssh && ssh_alias_of_github(url, ssh_files)))
    return err::fail("Remote URL is not GitHub");
  std::string text = text::lossy_utf8(url.path);
  switch (url.scheme) {
    case git::Scheme::Http:
    case git::Scheme::Https:
      if (!text.starts_with('/')) return err::fail("Malformed remote URL");
      text.erase(0, 1);
      return text;
    case git::Scheme::Ssh:
      if (text.starts_with('/')) text.erase(0, 1);
      return text;
    default:
      return err::fail("Unsupported URL scheme");
  }
}

/// Splits "owner/repo" into the record's two texts. Trailing '/'s go first (`o/r/`, `o/r.git/`
/// name the repository `o/r`), then one ".git"; the split is at the first '/'. Both parts must
/// be non-empty: `o/`, `/r` and `o/.git` name no repository.
[[nodiscard]] err::Result<std::pair<std::string, std::string>> split_owner_name(
    std::string_view text) {
  while (text.ends_with('/'))
    text.remove_suffix(1);
  if (text.ends_with(".git")) text.remove_suffix(4);
  size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size())
    return err::fail("URL does not contain user/repo");
  return std::pair{std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
}

/// Whether `text` holds a character that would act on a terminal instead of showing (controls,
/// bidirectional and invisible format characters). GitHub owner and repository names never do,
/// and the address is printed and handed to a browser as it is.
bool has_unsafe_character(std::string_view text) {
  for (size_t pos = 0; pos < text.size();)
    if (::text::is_unsafe_for_terminal(::text::next_code_point(text, pos))) return true;
  return false;
}

}  // namespace

err::Result<GitHubRepo> GitHubRepo::discover() {
  return detail::discover(ssh::default_files(std::getenv("HOME")));
}

err::Result<GitHubRepo> detail::discover(const ssh::ConfigFiles& ssh_files) {
  auto repo = git::Repository::discover(".");
  if (!repo) return std::unexpected(std::move(repo.error()));
  auto remote_name = default_remote_name(*repo);
  if (!remote_name) return err::fail("Failed to query default remote");
  auto remote = repo->remote(*remote_name);
  if (!remote)
    return std::unexpected(std::move(remote.error()).context("No default remote configured"));
  if (!remote->url) return err::fail("Failed to determine remote URL");
  auto path = github_path(*remote->url, ssh_files);
  if (!path) return std::unexpected(std::move(path.error()));
  auto parts = split_owner_name(*path);
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (has_unsafe_character(parts->first) || has_unsafe_character(parts->second))
    return err::fail(
        "Remote URL names an owner or repository with a control or invisible character: " +
        text::quoted(parts->first + "/" + parts->second));
  return GitHubRepo{std::move(*repo), std::move(parts->first), std::move(parts->second)};
}

std::string GitHubRepo::url() const {
  std::string out = "https://";
  out += GITHUB_HOST;
  out += '/';
  out += user;
  out += '/';
  out += name;
  return out;
}

// ---- Error report -----------------------------------------------------------------------------

namespace {

constexpr std::string_view REPORT_TARGET = "lib_cli";
constexpr std::string_view BACKTRACE_HEADER = "Stack backtrace:\n";
constexpr std::string_view SOURCE_MARKER = "./src/";

// The lines of `text` split at line feeds, a carriage return before a line feed removed, and no
// empty line after a final line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The length of the match of `^\s*\d+:\s*` (Unicode white space and decimal digits) at the
// start of `line`, or 0 when the line does not start that way.
size_t frame_number_length(std::string_view line) {
  size_t pos = 0;
  auto skip = [&](bool (*in_class)(char32_t)) {
    size_t count = 0;
    for (size_t next = pos; pos < line.size() && in_class(text::next_code_point(line, next));
         pos = next)
      ++count;
    return count;
  };
  skip(text::is_white_space);
  if (skip(text::is_decimal_digit) == 0 || pos >= line.size() || line[pos] != ':') return 0;
  ++pos;
  skip(text::is_white_space);
  return pos;
}

}  // namespace

std::string condense_backtrace(std::string_view rendering) {
  size_t header = rendering.find(BACKTRACE_HEADER);
  if (header == std::string_view::npos) return std::string(rendering);
  std::vector<std::string_view> lines = split_lines(rendering.substr(header));
  std::string out;
  for (size_t i = 1; i + 1 < lines.size(); i += 2) {
    if (lines[i + 1].find(SOURCE_MARKER) == std::string_view::npos) continue;
    out += "  ";
    out += lines[i].substr(frame_number_length(lines[i]));
    out += "\n    ";
    out += text::trim_start(lines[i + 1]);
    out += '\n';
  }
  return std::string(text::trim_end(out));
}

std::string filtered_backtrace(const err::Error& error) {
  return condense_backtrace(error.render());
}

void exit_with_error(err::Error error) {
  bool debug = logging::enabled(logging::Level::Debug);
  std::string backtrace = debug ? filtered_backtrace(error) : std::string();
  if (!error.message().empty()) logging::error(REPORT_TARGET, error.message());
  if (debug) logging::debug(REPORT_TARGET, backtrace);
  static_cast<void>(err::Error(std::move(error)));  // released here: exit skips destructors
  std::exit(1);
}

}  // namespace lib_cli
