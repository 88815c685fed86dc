// The OpenSSH client's configuration, read the way `ssh` reads it to find the host a host alias
// stands for (`Host work` / `HostName example.com`).
//
// Files: the user's file, then the system's; for each setting the first value obtained wins.
// Lines are split as ssh splits them (keywords case-insensitive, `Keyword value` or
// `Keyword=value`, double or single quotes, backslash escapes, `#` comments). Evaluated:
//   - `Host` patterns (whitespace-separated; `*`, `?`; a matching `!pattern` disables the block),
//     matched case-sensitively against the host as given;
//   - `Include` with globs, `~` (user files only) and relative paths (in ~/.ssh for user files,
//     in the system directory for system files), at most 16 levels deep; an Include inside a
//     block that does not apply reads its files without letting their `Host` lines apply;
//   - `HostName` with the tokens `%h` (the host as given) and `%%`.
// `Match` blocks are never taken: their conditions may run commands or depend on the
// connection, so the lines up to the next `Host` or `Match` are skipped (Includes among them
// too). Other keywords are not examined.
//
// A configuration ssh refuses (unbalanced quotes, a keyword without argument, an empty `Host`
// pattern, `HostName` with other than one argument or an unknown token, an Include nested too
// deep, an included file with a bad owner or writable by others) resolves nothing. Only regular
// files are read, opened without blocking, each up to 1 MiB; anything else counts as empty.
// Nothing is resolved either past the bounds that keep one resolution short: 1,024 files, an
// Include's globs reading 100,000 directory entries in all, a host name of 4,096 bytes.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ssh {

/// The files consulted, in order, and what relative and `~` paths in them start from.
struct ConfigFiles {
  std::optional<std::string> home;  // `~`; user files' relative Includes are in ~/.ssh
  std::string user_file;            // read first (owner and mode checked); empty: none
  std::string system_file;          // read second; empty: none
  std::string system_dir;           // system files' relative Includes
};

/// The files ssh reads: `home`/.ssh/config (none without a home), then /etc/ssh/ssh_config.
/// ssh's `home` is the account's home directory from the account database, never HOME.
ConfigFiles default_files(const char* home);

/// The host name ssh connects to for `host` (the host as given to ssh, without a user name):
/// the first `HostName` that applies, tokens expanded, else `host` itself; ASCII letters
/// lower-cased, as ssh does. nullopt when ssh would refuse the configuration, or the host itself
/// (one starting with '-' or holding white space, a control character or a shell
/// metacharacter of '`"$\;&<>|(){},).
std::optional<std::string> resolve_hostname(std::string_view host, const ConfigFiles& files);

namespace detail {

struct Line {
  std::string keyword;  // lower-case
  std::vector<std::string> args;
};

/// Splits one line (without its line feed) as ssh does. nullopt for a blank or comment line; an
/// error text when ssh rejects the line.
[[nodiscard]] std::expected<std::optional<Line>, std::string> split_line(std::string_view line);

/// glob(3) as ssh calls it for an Include (no flags: `*`, `?` and `[...]` within a component,
/// `\` quoting, a leading dot matched only by a dot, unreadable directories skipped, the paths
/// that exist, in byte order), bounded: nullopt once `entries` (counted across calls) passes
/// 100,000 directory entries read, or when more than 1,024 paths match.
std::optional<std::vector<std::string>> glob(std::string_view pattern, size_t& entries);

/// resolve_hostname over one configuration text, with its Includes not followed.
std::optional<std::string> resolve_in_text(std::string_view host, std::string_view text);

}  // namespace detail
}  // namespace ssh
