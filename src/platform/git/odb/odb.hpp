// The object database: loose objects and packs of a repository's objects
// directory and of its alternates. Sources are searched in order (the main
// directory, then the alternates depth first); within a source the packs come
// before the loose objects. Packs are listed on first use and each index and
// pack is mapped only when a lookup reaches it; alternates are read only when
// the main directory lacks an object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "error/budget.hpp"
#include "error/error.hpp"
#include "fs/mapped_file.hpp"
#include "git/object_id.hpp"
#include "odb/odb_object.hpp"
#include "odb/pack.hpp"

namespace git {

/// How deep alternates may nest: entries of an alternates file found at this
/// depth are not followed (the main directory's own entries have depth 0).
inline constexpr int MAX_ALTERNATE_DEPTH = 5;

/// The alternates entries resolved in all, at every depth. Each names a directory that is
/// resolved and searched; real repositories list one or a few.
inline constexpr err::Bound ALTERNATES{"resolve", 10000, "alternate object directories"};
/// The bytes of all alternates files read together: room for the bound above at 400 bytes an
/// entry (real entries are absolute paths of a few dozen bytes).
inline constexpr err::Bound ALTERNATES_BYTES{"read", uint64_t{4} << 20,
                                             "bytes of alternates files"};
/// The packs listed in all sources together. Git repacks once a directory holds 50 packs; a
/// repository never repacked may gather thousands.
inline constexpr err::Bound PACKS{"list", 100000, "packs"};

/// The entries of an `objects/info/alternates` file, split as Git splits them:
/// the text ends at its first NUL byte; an entry starting with `#` is a comment
/// up to the line feed; one starting with `"` is unquoted C-style up to its
/// closing quote (which may lie on a later line), and the one byte after that
/// quote is passed over, so the rest of the line is an entry of its own; any
/// other runs up to the line feed (a broken quote too, kept literally). Empty
/// entries are skipped: no entry returned is empty. Paths are returned as
/// written. At most the first `max_entries` entries are returned.
std::vector<std::string> parse_alternates(std::string_view bytes, size_t max_entries = SIZE_MAX);

/// Parses a loose object's header `<kind> SP <size> NUL` at the start of
/// `bytes`. Yields the kind, the size and the header's length, or nullopt when
/// malformed.
struct LooseHeader {
  ObjectKind kind;
  uint64_t size;
  size_t length;
};
[[nodiscard]] std::optional<LooseHeader> parse_loose_header(std::string_view bytes);

class ObjectDatabase {
 public:
  /// A database over the objects directory `objects_dir` (normally `<common
  /// dir>/objects`).
  explicit ObjectDatabase(std::string objects_dir);
  ~ObjectDatabase();
  ObjectDatabase(ObjectDatabase&&) noexcept;
  ObjectDatabase& operator=(ObjectDatabase&&) noexcept;

  /// The kind of `id`, nullopt when no source holds it. Inflates nothing of a
  /// packed object and only the header of a loose one.
  [[nodiscard]] err::Result<std::optional<ObjectKind>> kind(const ObjectId& id);

  /// The whole object `id`, nullopt when no source holds it. Fails for objects
  /// (and deltas along their chains) larger than `max_size`, and once the
  /// database has inflated MAX_INFLATED_TOTAL bytes in all.
  [[nodiscard]] err::Result<std::optional<Object>> read(const ObjectId& id,
                                                        size_t max_size = MAX_OBJECT_SIZE);

  /// The kind of `id` and at most the first `limit` bytes of its data, nullopt
  /// when no source holds it. A loose object or a packed one stored whole is
  /// inflated only that far (its size may be anything); one stored as a delta is
  /// built whole, as `read` does, and cut.
  err::Result<std::optional<Object>> read_prefix(const ObjectId& id, size_t limit);

 private:
  struct Source;
  struct PackSlot;
  [[nodiscard]] err::Result<std::optional<std::pair<const Pack*, uint64_t>>> find_packed(
      Source& source, const ObjectId& id);
  [[nodiscard]] err::Result<Source*> source(size_t i);
  /// Finds `id` in the sources in order (packs before loose objects in each) and returns what
  /// `packed(pack, offset)` or `loose(bytes, path)` makes of the first hit; nullopt when no
  /// source holds it.
  template <class T, class Packed, class Loose>
  [[nodiscard]] err::Result<std::optional<T>> locate(const ObjectId& id, Packed packed,
                                                     Loose loose);
  struct AlternatesBudget {
    err::Budget entries{ALTERNATES};
    err::Budget bytes{ALTERNATES_BYTES};
  };
  [[nodiscard]] err::Result<void> add_alternates_of(const std::string& objects_dir, int depth,
                                                    AlternatesBudget& budget,
                                                    std::unordered_set<std::string>& known);

  std::vector<std::unique_ptr<Source>> sources_;
  bool alternates_loaded_ = false;
  err::Budget budget_{INFLATED_TOTAL};
  err::Budget packs_budget_{PACKS};
  // The last object found in a pack: peeling asks for a tag's kind, then for its contents,
  // and the second question skips the index search. (Packs never move once opened.)
  ObjectId last_id_{};
  const Pack* last_pack_ = nullptr;
  uint64_t last_offset_ = 0;
};

}  // namespace git
