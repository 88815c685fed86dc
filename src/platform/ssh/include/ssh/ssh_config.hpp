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
// Nothing is resolved either past the bounds that keep one resolution short (below); the caller
// is told which one stopped it. Every file and directory is reached through the filesystem
// library (fs/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/budget.hpp"
#include "text/message.hpp"

namespace ssh {

/// Files read in one resolution, Includes counted: a thousand files is a very large setup.
inline constexpr err::Bound FILES{"read", 1024, "ssh configuration files"};
/// One file: a real one is a few kilobytes.
inline constexpr err::Bound FILE_SIZE{"read an ssh configuration file of", 1 << 20, "bytes"};
/// Directory entries the Includes' globs read in all: `Include /*/*/*/*/*/*` would read the
/// whole file system.
inline constexpr err::Bound GLOB_ENTRIES{"read", 100000, "directory entries for ssh Includes"};
/// The host as given: a DNS name has at most 253 bytes. Host patterns are matched against it,
/// each at a cost up to its length times the pattern's.
inline constexpr err::Bound HOST_ARGUMENT{"look up an ssh host of", 1024, "bytes"};
/// The steps of matching `Host` patterns in one resolution: a real configuration takes a few
/// per byte of its patterns, thousands in all.
inline constexpr err::Bound MATCH_WORK{"take", uint64_t(1) << 26,
                                       "steps matching ssh Host patterns"};
/// A host name once HostName's tokens are expanded: `%h` repeated multiplies the host's length.
inline constexpr err::Bound HOST_NAME{"expand a HostName to", 4096, "bytes"};

/// The files consulted, in order, and what relative and `~` paths in them start from.
struct ConfigFiles {
  std::optional<std::string> home;  // `~`; user files' relative Includes are in ~/.ssh
  std::string user_file;            // read first (owner and mode checked); empty: none
  std::string system_file;          // read second; empty: none
  std::string system_dir;           // system files' relative Includes
};

/// The files ssh reads: `home`/.ssh/config (none without a home), then /etc/ssh/ssh_config; on
/// Windows, where the ssh of Git for Windows keeps it: `etc/ssh/ssh_config` in the installation
/// whose git.exe comes first on PATH (installation/git_for_windows.hpp), none without one.
/// ssh's `home` is the account's home directory from the account database
/// (os::current_user_home), never HOME; on Windows the ssh of Git for Windows reads HOME first.
ConfigFiles default_files(const char* home);

/// The host name ssh connects to for `host` (the host as given to ssh, without a user name):
/// the first `HostName` that applies, tokens expanded, else `host` itself; ASCII letters
/// lower-cased, as ssh does. nullopt when ssh would refuse the configuration, or the host itself
/// (one starting with '-' or holding white space, a control character or a shell
/// metacharacter of '`"$\;&<>|(){},). When one of the bounds above stops the resolution (it
/// resolves nothing then), `stopped` receives the message that names it.
std::optional<std::string> resolve_hostname(std::string_view host, const ConfigFiles& files,
                                            std::optional<text::Message>* stopped = nullptr);

}  // namespace ssh
