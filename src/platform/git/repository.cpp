/*
 * Forwards remote and HEAD lookups to the shared loaders, supplying this repository's
 * configuration, directories and section filter.
 */
#include "git/repository.hpp"

#include "refs/head.hpp"

namespace git {

err::Result<Remote> Repository::remote(std::string_view name) const {
  return load_remote(config_, name, [this](const ConfigSectionView& s) { return counts(s); });
}

err::Result<ObjectId> Repository::head_id() const {
  return resolve_head(git_dir_, common_dir_, format_, head_);
}

}  // namespace git
