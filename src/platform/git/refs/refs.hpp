// References in the files store: ref-name rules, loose ref files, the
// packed-refs file, and a worktree-aware store that looks a name up loose
// first, then packed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "fs/file_window.hpp"
#include "fs/mapped_file.hpp"
#include "git/object_id.hpp"

namespace git {

/// Git's ref-name rules as resolution applies them: one-level names (HEAD) are
/// allowed. With `pattern`, one '*' is allowed too (refspec globs).
bool is_valid_ref_name(std::string_view name, bool pattern = false);

/// Whether `name` lives in each worktree's own store: the all-capital names (HEAD, ORIG_HEAD,
/// …) and refs/worktree/, refs/bisect/, refs/rewritten/.
bool is_per_worktree_ref(std::string_view name);

/// Parses exactly 40 hexadecimal digits (either case) into `out`.
[[nodiscard]] bool parse_hex_id(std::string_view hex, ObjectId& out);

/// What one reference holds: an object id, or the name of another reference.
struct RawRef {
  bool symbolic = false;
  ObjectId id{};                   // when not symbolic
  std::string target;              // when symbolic
  std::optional<ObjectId> peeled;  // a packed-refs peel line: the ref's fully peeled object
  bool packed = false;             // found in packed-refs
};

/// The target a `ref:` line names: what follows "ref:" with its leading white space (as Git
/// reads white space) skipped; nullopt when `content` does not start with "ref:". Trailing
/// white space is the caller's to trim.
[[nodiscard]] std::optional<std::string_view> parse_symref(std::string_view content);

/// Parses the contents of a loose ref file (`<40 hex>[<space> …]` or `ref:
/// <name>`, surrounding white space ignored as Git ignores it: space, tab, LF and CR only).
/// nullopt when it is neither form.
/// The target name is not validated.
[[nodiscard]] std::optional<RawRef> parse_loose_ref(std::string_view content);

/// A packed-refs file read through positioned reads of one window. Lookups
/// binary-search the records when the header declares them sorted and scan them
/// otherwise; neither reads more of the file than the records it passes.
class PackedRefs {
 public:
  struct Traits {
    bool sorted = false;
    bool peeled = false;
    bool fully_peeled = false;
  };

  /// Checks the header line of the file open on `fd` (`size` bytes long);
  /// `origin` labels errors.
  [[nodiscard]] static err::Result<PackedRefs> open(fs::UniqueFd fd, uint64_t size,
                                                    std::string origin);

  /// The same over a text in memory, read through a window of `window` bytes
  /// as the file would be.
  [[nodiscard]] static err::Result<PackedRefs> parse(
      std::string_view bytes, std::string origin, size_t window = fs::FileWindow::DEFAULT_WINDOW);

  /// The record named exactly `name` (byte-wise), with its peel line when it
  /// has one.
  [[nodiscard]] err::Result<std::optional<RawRef>> find(std::string_view name) const;

  const Traits& traits() const { return traits_; }

 private:
  [[nodiscard]] static err::Result<PackedRefs> read_header(fs::FileWindow file, std::string origin);
  [[nodiscard]] err::Result<std::optional<RawRef>> search_sorted(std::string_view name) const;
  [[nodiscard]] err::Result<std::optional<RawRef>> scan(std::string_view name) const;
  [[nodiscard]] err::Result<RawRef> record_at(uint64_t start, uint64_t line_end) const;
  uint64_t at(uint64_t offset) const;  // "byte N" of the records, for messages
  err::Error read_failure() const;
  /// The line feed that ends the line at `start`, NPOS when there is none within the longest
  /// line allowed (or a read failed).
  uint64_t end_of_line(uint64_t start) const;
  /// Why a line had no end: a failed read, or a line longer than allowed.
  err::Error line_failure() const;

  mutable fs::FileWindow file_;  // lookups move its window
  uint64_t records_ = 0;         // where the records start (after the header)
  Traits traits_;
  std::string origin_;
};

/// What resolution asks of a reference store, whichever format it keeps its refs in.
class RefBackend {
 public:
  virtual ~RefBackend() = default;
  /// Reads `name` (a valid ref name): what it holds, nullopt when it does not exist.
  virtual err::Result<std::optional<RawRef>> read(std::string_view name) = 0;
};

/// The files reference store as one worktree sees it: per-worktree refs (HEAD,
/// refs/bisect/…) in `git_dir`, shared refs and packed-refs in `common_dir`.
class RefStore final : public RefBackend {
 public:
  /// `head`: the whole of the HEAD file (a regular file) as it was read already, taken in place
  /// of reading it again.
  RefStore(std::string git_dir, std::string common_dir,
           std::optional<std::string> head = std::nullopt)
      : git_dir_(std::move(git_dir)), common_dir_(std::move(common_dir)), head_(std::move(head)) {}

  /// Reads `name` (which must be a valid ref name): its loose file, else its
  /// packed-refs record. nullopt when it exists in neither.
  [[nodiscard]] err::Result<std::optional<RawRef>> read(std::string_view name) override;

  /// The path of the loose file for `name` (a valid ref name).
  std::string loose_path(std::string_view name) const;

 private:
  [[nodiscard]] err::Result<std::optional<RawRef>> read_loose(std::string_view name) const;
  [[nodiscard]] err::Result<const PackedRefs*> packed();

  std::string git_dir_;
  std::string common_dir_;
  std::optional<std::string> head_;
  bool packed_loaded_ = false;
  std::optional<PackedRefs> packed_refs_;
};

}  // namespace git
