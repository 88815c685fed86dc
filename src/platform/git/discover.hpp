// Internals of repository discovery, exposed for tests.
#pragma once

#include <string>
#include <vector>

#include "error/error.hpp"
#include "repository.hpp"

namespace git::detail {

/// The trust the paths of a found repository earn: Full when every path (judged with lstat, so
/// a symlink by its own owner) belongs to the effective user, or, when that is root, to root or
/// to the user named by SUDO_UID; Reduced otherwise. Fails only when a path cannot be examined.
err::Result<Trust> ownership_trust(const std::vector<std::string>& paths);

}  // namespace git::detail
