// Internals of repository discovery, exposed for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "git/repository.hpp"

namespace git::detail {

/// The trust the paths of a found repository earn: Full when every path belongs to the user
/// (fs::owned_by_current_user: on POSIX the effective user, or, when that is root, root or the
/// user named by SUDO_UID); Reduced otherwise. Fails only when a path cannot be examined.
[[nodiscard]] err::Result<Trust> ownership_trust(const std::vector<std::string>& paths);

/// The user id written in `text` (SUDO_UID): decimal digits only, within the range of a user
/// id; nullopt for anything else, including values that would wrap around.
std::optional<uint32_t> parse_user_id(const char* text);

}  // namespace git::detail
