// Home directories from the account database: of a named user, for `~user/` in configuration
// paths, and of the account the process runs as, where a program looks up its own home without
// trusting HOME (as OpenSSH does).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

/// The home directory of the account called `user`; nullopt when there is no such account.
/// On Linux the passwd file is read directly (the release binary is static and cannot load
/// glibc's NSS modules), so accounts known only to a directory service are not found; other
/// systems ask the C library.
std::optional<std::string> user_home(const std::string& user);

/// The home directory of the account of the process's real user id, as OpenSSH takes it
/// (getpwuid(getuid())), whatever HOME says; nullopt when the account database has no entry
/// for the id. Read as user_home reads the database.
std::optional<std::string> current_user_home();

/// The home directory field of `user`'s line in the text of a passwd file
/// (`name:password:uid:gid:gecos:home:shell`); nullopt when no well-formed line names it.
/// NIS compatibility lines (starting with `+` or `-`) and comments are skipped.
std::optional<std::string> passwd_home(std::string_view passwd, std::string_view user);

/// As passwd_home, for the first well-formed line whose user id field (decimal digits only) is
/// `uid`.
std::optional<std::string> passwd_home_by_uid(std::string_view passwd, unsigned long uid);

}  // namespace os
