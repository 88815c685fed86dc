// The reftable reference store: the stack of tables a `reftable/` directory lists, and the
// store one worktree sees (its own stack for per-worktree refs, the main stack for the rest).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/budget.hpp"
#include "error/error.hpp"
#include "refs/refs.hpp"
#include "refs/reftable.hpp"

namespace git {

/// What the tables of one store may read in all, shared by their files. A lookup reads a few
/// blocks of each table of a stack, a few KiB each; a damaged stack can name one huge table a
/// million times.
inline constexpr err::Bound TABLE_READS{"read", uint64_t{256} << 20, "bytes of reftables"};
/// Every read counts at least this much, so that the bound also bounds the number of reads.
inline constexpr uint64_t TABLE_READ_LEAST = 4096;

/// The tables `<dir>/tables.list` names, oldest first, each opened (header and footer checked)
/// before any is searched, so that one lookup sees one state of the stack.
class ReftableStack {
 public:
  /// Reads the list and opens every table. A missing list is an empty stack. A table that the
  /// list names but that is gone (compacted away meanwhile) makes the list be read once more;
  /// if a table is still missing, that is an error. Every read of the tables counts against
  /// `budget` (a fresh one when none is given): past its limit a read fails.
  static err::Result<ReftableStack> open(const std::string& dir,
                                         std::shared_ptr<err::Budget> budget = nullptr);

  /// The newest record named `name`: tables are searched from the newest down, and a deletion
  /// hides every older value. nullopt when no table has the name or the newest record deletes
  /// it.
  err::Result<std::optional<reftable::RefRecord>> find(std::string_view name) const;

  size_t table_count() const { return tables_.size(); }

 private:
  std::vector<reftable::Table> tables_;  // oldest first
};

/// The reftable store as one worktree sees it, following Git's placement of refs: per-worktree
/// refs (HEAD and the other all-capital names, refs/worktree/, refs/bisect/, refs/rewritten/)
/// in `git_dir`'s own stack when `git_dir` is a linked worktree's directory, everything else in
/// the main stack of `common_dir`; "main-worktree/<ref>" and "worktrees/<id>/<ref>" name a
/// per-worktree ref of the main worktree or of worktree <id>. Stacks are opened on first use.
class ReftableRefStore final : public RefBackend {
 public:
  ReftableRefStore(std::string git_dir, std::string common_dir)
      : git_dir_(std::move(git_dir)), common_dir_(std::move(common_dir)) {}

  err::Result<std::optional<RawRef>> read(std::string_view name) override;

 private:
  err::Result<const ReftableStack*> stack(const std::string& dir);

  std::string git_dir_;
  std::string common_dir_;
  std::map<std::string, ReftableStack> stacks_;  // by reftable directory
  std::shared_ptr<err::Budget> budget_ = std::make_shared<err::Budget>(TABLE_READS);
};

}  // namespace git
