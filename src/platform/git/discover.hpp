// Internals of repository discovery, exposed for tests.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "repository.hpp"

namespace git::detail {

/// The trust the paths of a found repository earn: Full when every path (judged with lstat, so
/// a symlink by its own owner) belongs to the effective user, or, when that is root, to root or
/// to the user named by SUDO_UID; Reduced otherwise. Fails only when a path cannot be examined.
[[nodiscard]] err::Result<Trust> ownership_trust(const std::vector<std::string>& paths);

/// Whether `safe.directory` declares the repository found at `top` (its working tree's top, or
/// its Git directory when found as itself) safe, as current Git decides: values are read from
/// the system, global and environment configuration only (never the repository's own files,
/// and no `includeIf` holds, the repository not being open yet), in order; an empty value
/// forgets the ones before, `*` declares every repository safe, and any other value, after
/// `~` and `%(prefix)/` expansion, must be absolute (or ".", the current directory) and is
/// resolved to its real path (a missing last component allowed): ending in "/*" it declares
/// every repository below that directory safe, otherwise the one at exactly that path. A value
/// that cannot be expanded or resolved is ignored. `top` is compared by its real path.
[[nodiscard]] err::Result<bool> declared_safe(const std::string& top, GetEnv env = process_env);

/// The user id written in `text` (SUDO_UID): decimal digits only, within the range of a user
/// id; nullopt for anything else, including values that would wrap around.
std::optional<uid_t> parse_user_id(const char* text);

}  // namespace git::detail
