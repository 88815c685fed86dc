#include "lib_cli/lib.hpp"

#include "discover.hpp"
#include "hosts.hpp"
#include "log/log.hpp"
#include "os/user_home.hpp"
#include "term/term.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lib_cli {

namespace {

constexpr std::string_view LOG_TARGET = "lib_cli";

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

/// Whether `host` is one of the GitHub Enterprise hosts the user configured (exactly).
bool is_configured_host(std::string_view host, const std::vector<std::string>& configured) {
  return std::ranges::find(configured, host) != configured.end();
}

/// The OpenSSH client files that resolve host aliases: the ones given, or the user's and the
/// system's, found when an alias is first to be resolved. Most remotes name GitHub's own hosts,
/// and then the account database (the user's home) is never read.
class SshFiles {
 public:
  SshFiles() = default;
  explicit SshFiles(const ssh::ConfigFiles& given) : files_(given) {}

  const ssh::ConfigFiles& get() {
    if (!files_) {
      // ssh takes its home directory from the account database and ignores HOME (on Windows,
      // the ssh of Git for Windows reads HOME first); so does the search for its configuration.
      auto home = os::current_user_home();
      files_ = ssh::default_files(home ? home->c_str() : nullptr);
    }
    return *files_;
  }

 private:
  std::optional<ssh::ConfigFiles> files_;
};

/// The host that an ssh URL's host stands for in the OpenSSH client configuration (`Host work`
/// / `HostName github.com`); the host itself when no HostName applies. ssh is given the host as
/// written, without the brackets of an IPv6 literal.
std::optional<std::string> ssh_hostname(const git::Url& url, SshFiles& ssh_files) {
  std::string_view alias = url.host_as_written ? *url.host_as_written : *url.host;
  if (alias.size() >= 2 && alias.starts_with('[') && alias.ends_with(']'))
    alias = alias.substr(1, alias.size() - 2);
  std::optional<text::Message> stopped;
  auto resolved = ssh::resolve_hostname(alias, ssh_files.get(), &stopped);
  if (stopped) logging::debug(LOG_TARGET, *stopped);
  return resolved;
}

/// A configured host as the address names it: an http(s) remote's port stays, since the web
/// interface answers there, unless it is the port the address or the remote's scheme implies
/// (443, or 80 for http). An ssh port belongs to ssh, not to the web interface.
std::string enterprise_web_host(std::string host, const git::Url& url) {
  bool web = url.scheme == git::Scheme::Http || url.scheme == git::Scheme::Https;
  bool implied = url.port == 443u || (url.scheme == git::Scheme::Http && url.port == 80u);
  if (web && url.port && !implied) host += ":" + std::to_string(*url.port);
  return host;
}

/// The host of the address for `url`: GITHUB_HOST for GitHub's own hosts, a configured host
/// (see enterprise_web_host), or for an ssh URL the host its alias stands for; nullopt when the
/// remote is on none of them.
std::optional<std::string> web_host(const git::Url& url, const std::vector<std::string>& configured,
                                    SshFiles& ssh_files) {
  if (is_github_host(*url.host)) return std::string(GITHUB_HOST);
  if (is_configured_host(*url.host, configured)) return enterprise_web_host(*url.host, url);
  if (url.scheme != git::Scheme::Ssh) return std::nullopt;
  auto resolved = ssh_hostname(url, ssh_files);
  if (!resolved) return std::nullopt;
  if (is_github_host(*resolved)) return std::string(GITHUB_HOST);
  if (is_configured_host(*resolved, configured)) return *resolved;
  return std::nullopt;
}

/// The host of a GitHub URL's address and the URL's "owner/repo[.git]" text.
struct GitHubPath {
  std::string host;
  std::string text;
};

/// The host and path of a GitHub URL: host checked, path decoded, scheme's leading '/' removed.
/// An ssh path may start with '/' (`ssh://git@host/owner/repo`, `git@host:/o/r`); that one '/'
/// is removed too, so that it names the same repository as the https form. An http(s) path
/// ends before a query or a fragment (`/o/r?tab=readme`, `/o/r#readme`): they belong to a web
/// page, not to the repository's path.
[[nodiscard]] err::Result<GitHubPath> github_path(const git::Url& url,
                                                  const std::vector<std::string>& configured,
                                                  SshFiles& ssh_files) {
  if (!url.host) return err::fail("No host found in remote URL");
  auto host = web_host(url, configured, ssh_files);
  if (!host) return err::fail("Remote URL is not GitHub");
  std::string text = text::lossy_utf8(url.path);
  switch (url.scheme) {
    case git::Scheme::Http:
    case git::Scheme::Https:
      if (!text.starts_with('/')) return err::fail("Malformed remote URL");
      text.erase(0, 1);
      text.erase(std::min(text.find_first_of("?#"), text.size()));
      return GitHubPath{std::move(*host), std::move(text)};
    case git::Scheme::Ssh:
      if (text.starts_with('/')) text.erase(0, 1);
      return GitHubPath{std::move(*host), std::move(text)};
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
/// bidirectional and invisible format characters), white space, or a character that shows
/// nothing (Hangul fillers, the braille blank, variation selectors and their kin). GitHub owner
/// and repository names never do, and the address is printed and handed to a browser as it is:
/// with any of them it could pass for another address, or carry a second one after a gap. The
/// class is the one the shown forms escape, so that the refusal shows what it refused.
bool has_unsafe_character(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = ::text::next_code_point(text, pos);
    if (::text::is_shown_escaped(c) || ::text::is_white_space(c)) return true;
  }
  return false;
}

/// GitHubRepo::discover with the OpenSSH client files `ssh_files`.
err::Result<GitHubRepo> discover_with(SshFiles& ssh_files) {
  auto repo = git::Repository::discover(".");
  if (!repo) return std::unexpected(std::move(repo.error()));
  auto configured = configured_hosts(repo->config());
  for (const auto& warning : configured.warnings)
    logging::warn(LOG_TARGET, warning);
  auto remote_name = default_remote_name(*repo);
  if (!remote_name) return err::fail("Failed to query default remote");
  auto remote = repo->remote(*remote_name);
  if (!remote)
    return std::unexpected(std::move(remote.error()).context("No default remote configured"));
  if (!remote->url) return err::fail("Failed to determine remote URL");
  auto path = github_path(*remote->url, configured.hosts, ssh_files);
  if (!path) return std::unexpected(std::move(path.error()));
  auto parts = split_owner_name(path->text);
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (has_unsafe_character(parts->first) || has_unsafe_character(parts->second))
    return err::fail(
        "Remote URL names an owner or repository with a control or invisible character: " +
        text::shown(parts->first + "/" + parts->second, text::Quotes::Double));
  return GitHubRepo{std::move(*repo), std::move(parts->first), std::move(parts->second),
                    std::move(path->host)};
}

}  // namespace

err::Result<GitHubRepo> GitHubRepo::discover() {
  SshFiles files;
  return discover_with(files);
}

err::Result<GitHubRepo> detail::discover(const ssh::ConfigFiles& ssh_files) {
  SshFiles files(ssh_files);
  return discover_with(files);
}

std::string GitHubRepo::url() const {
  std::string out = "https://";
  out += host;
  out += '/';
  out += user;
  out += '/';
  out += name;
  return out;
}

}  // namespace lib_cli
