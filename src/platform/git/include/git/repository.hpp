// An opened repository: where its files are, how far its own configuration is trusted, the
// merged configuration, its remotes and its HEAD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "git/config.hpp"
#include "git/object_id.hpp"
#include "git/remote.hpp"
#include "git/repository_format.hpp"

namespace git {

enum class Trust { Full, Reduced };

class Repository {
 public:
  /// Searches upward from `start` for a repository, never crossing a device boundary, and opens
  /// it with its merged configuration. Reads no environment variable during the search.
  [[nodiscard]] static err::Result<Repository> discover(const std::string& start);

  /// The Git directory (for a linked worktree, its directory under worktrees/).
  const std::string& git_dir() const { return git_dir_; }
  /// The directory holding the shared files (objects, refs, packed-refs, config).
  const std::string& common_dir() const { return common_dir_; }
  /// The working tree, when there is one.
  const std::optional<std::string>& work_dir() const { return work_dir_; }

  Trust trust() const { return trust_; }
  /// The format version and extensions, checked when the repository was opened.
  const RepositoryFormat& format() const { return format_; }
  const Config& config() const { return config_; }

  /// Whether `section` counts under this repository's trust: the repository's own files count
  /// only with full trust; system, global and override sections always count.
  bool counts(const ConfigSectionView& section) const {
    return trust_ == Trust::Full || !section.repository_own;
  }

  /// Loads the remote called `name` (keys, URLs, refspecs, URL rewriting).
  [[nodiscard]] err::Result<Remote> remote(std::string_view name) const;

  /// The id HEAD resolves to, peeled through annotated tags.
  [[nodiscard]] err::Result<ObjectId> head_id() const;

 private:
  std::string git_dir_;
  std::string common_dir_;
  std::optional<std::string> work_dir_;
  Trust trust_ = Trust::Full;
  RepositoryFormat format_;
  Config config_;
  std::optional<std::string> head_;  // the HEAD file as discovery read it, when read whole

  friend class RepositoryOpener;  // discover.cpp
};

}  // namespace git
