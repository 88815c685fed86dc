// Resolving HEAD to an object id: references (loose, packed) and the object database.
#pragma once

#include <optional>
#include <string>

#include "error/error.hpp"
#include "object_id.hpp"

namespace git {

/// What the repository's configuration says about its storage formats.
struct RepositoryFormat {
  int version = 0;                           // core.repositoryformatversion
  std::optional<std::string> ref_storage;    // extensions.refStorage
  std::optional<std::string> object_format;  // extensions.objectFormat
};

/// Resolves HEAD of the repository whose Git directory is `git_dir` (for a linked worktree its
/// own directory under worktrees/) and whose shared files live in `common_dir`, peeled through
/// annotated tags to the first object that is not a tag.
[[nodiscard]] err::Result<ObjectId> resolve_head(const std::string& git_dir,
                                                 const std::string& common_dir,
                                                 const RepositoryFormat& format);

}  // namespace git
