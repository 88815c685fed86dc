// Trust declared through `safe.directory`.
#pragma once

#include <string>

#include "error/error.hpp"
#include "git/config.hpp"

namespace git::detail {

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

}  // namespace git::detail
