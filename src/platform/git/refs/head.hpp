// Resolving HEAD to an object id: references (the files store or the reftable store) and the
// object database.
#pragma once

#include <optional>
#include <string>

#include "error/error.hpp"
#include "git/object_id.hpp"
#include "git/repository_format.hpp"

namespace git {

/// Resolves HEAD of the repository whose Git directory is `git_dir` (for a linked worktree its
/// own directory under worktrees/) and whose shared files live in `common_dir`, peeled through
/// annotated tags to the first object that is not a tag.
[[nodiscard]] err::Result<ObjectId> resolve_head(const std::string& git_dir,
                                                 const std::string& common_dir,
                                                 const RepositoryFormat& format);

}  // namespace git
