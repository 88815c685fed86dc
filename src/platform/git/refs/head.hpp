// Resolving HEAD: to the branch it names through symbolic refs, and to an object id through
// references (the files store or the reftable store) and the object database.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "error/error.hpp"
#include "git/object_id.hpp"
#include "git/repository_format.hpp"

namespace git {

class RefBackend;

/// The reference store that extensions.refStorage names (`ref_storage`; nullopt: the files
/// store) for the worktree whose Git directory is `git_dir`; an error for a format or a
/// location this reader does not know.
[[nodiscard]] err::Result<std::unique_ptr<RefBackend>> open_ref_store(
    const std::string& git_dir, const std::string& common_dir,
    const std::optional<std::string>& ref_storage);

/// The ref HEAD leads to through symbolic refs, as Git finds the current branch for
/// `includeIf "onbranch:"`: the last name of the chain, which need not exist (an unborn
/// branch). nullopt when HEAD is not symbolic (detached or missing), when a target is not a
/// valid ref name, when the chain is longer than Git follows, or when one of its refs cannot
/// be read. With `ids_readable` false (an object format whose ids this reader does not parse)
/// a ref that does not read as symbolic ends the chain, as a direct ref does.
[[nodiscard]] std::optional<std::string> head_branch_ref(RefBackend& refs, bool ids_readable);

/// Resolves HEAD of the repository whose Git directory is `git_dir` (for a linked worktree its
/// own directory under worktrees/) and whose shared files live in `common_dir`, peeled through
/// annotated tags to the first object that is not a tag. `head`: the whole of the HEAD file
/// (a regular file) as it was read already, which the files store then takes in place of
/// reading it again.
[[nodiscard]] err::Result<ObjectId> resolve_head(const std::string& git_dir,
                                                 const std::string& common_dir,
                                                 const RepositoryFormat& format,
                                                 const std::optional<std::string>& head = {});

}  // namespace git
