// Pack files and their version-2 indexes, read through windows of positioned
// reads. Nothing here reads a whole index or pack: a lookup reads the fan-out
// table, the ids it binary-searches, and the entries along one delta chain.
// Index and pack are move-only (each owns its descriptor).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "fs/file_window.hpp"
#include "git/object_id.hpp"
#include "odb/odb_object.hpp"

namespace git {

/// The longest delta chain the reader follows (Git writes at most 4095).
inline constexpr int MAX_DELTA_CHAIN = 10000;

/// A version-2 pack index.
class PackIndex {
 public:
  /// Checks the magic, version, fan-out and size of the index open on `fd`
  /// (`size` bytes long); `origin` labels errors.
  [[nodiscard]] static err::Result<PackIndex> open(fs::UniqueFd fd, uint64_t size,
                                                   std::string origin);
  /// The same over bytes in memory, read through windows of `window` bytes as
  /// the file would be.
  [[nodiscard]] static err::Result<PackIndex> parse(std::string_view bytes, std::string origin,
                                                    size_t window = WINDOW);

  /// The index's window. One page: a page touched for the first time costs more than the few
  /// extra positioned reads a binary search through a large fan-out bucket then makes.
  static constexpr size_t WINDOW = 4096;

  uint32_t count() const { return count_; }

  /// The checksum of the pack this index was written for (its trailer's 20 bytes).
  std::string_view pack_checksum() const { return checksum_; }

  /// The label given to `parse`, as given (messages escape it).
  const std::string& origin() const { return origin_; }

  /// The pack offset of `id`, nullopt when the pack does not hold it.
  [[nodiscard]] err::Result<std::optional<uint64_t>> find(const ObjectId& id) const;

 private:
  static err::Result<PackIndex> check(fs::FileWindow file, std::string origin);
  err::Error read_failure() const;

  mutable fs::FileWindow file_;  // lookups move its window
  std::array<uint32_t, 256> fanout_{};
  std::string checksum_;
  uint32_t count_ = 0;
  std::string origin_;
};

/// One entry header of a pack.
struct PackEntry {
  int type = 0;              // 1-4 an object kind, 6 OFS_DELTA, 7 REF_DELTA
  uint64_t size = 0;         // inflated size of the object, or of the delta data
  uint64_t data_offset = 0;  // where the zlib stream starts
  uint64_t base_offset = 0;  // OFS_DELTA: the base entry's offset
  ObjectId base_id{};        // REF_DELTA: the base object's id
};

/// A pack together with its index.
class Pack {
 public:
  /// Checks the header and trailer of the pack open on `fd` (`size` bytes long) against the
  /// index (object count and checksum), so that an index is never read against a pack it was
  /// not written for. `origin` labels errors.
  [[nodiscard]] static err::Result<Pack> open(fs::UniqueFd fd, uint64_t size, PackIndex index,
                                              std::string origin);
  /// The same over bytes in memory, read through windows of `window` bytes.
  [[nodiscard]] static err::Result<Pack> parse(std::string_view pack_bytes, PackIndex index,
                                               std::string origin,
                                               size_t window = fs::FileWindow::DEFAULT_WINDOW);

  const PackIndex& index() const { return index_; }

  /// The entry header at `offset`.
  [[nodiscard]] err::Result<PackEntry> entry_at(uint64_t offset) const;
  /// The kind of the object at `offset`, following delta bases without
  /// inflating anything.
  [[nodiscard]] err::Result<ObjectKind> kind_at(uint64_t offset) const;
  /// The object at `offset`, deltas applied; fails when it or any delta along
  /// its chain is larger than `max_size`, or when `budget` runs out.
  [[nodiscard]] err::Result<Object> read_at(uint64_t offset, size_t max_size,
                                            err::Budget& budget) const;
  /// The kind and at most the first `limit` bytes of the object at `offset`. An
  /// object stored whole is inflated only that far; one stored as a delta is
  /// built whole (within `max_size` and `budget`) and cut.
  [[nodiscard]] err::Result<Object> read_prefix_at(uint64_t offset, size_t limit, size_t max_size,
                                                   err::Budget& budget) const;

 private:
  [[nodiscard]] err::Result<uint64_t> base_of(uint64_t offset, const PackEntry& entry) const;
  [[nodiscard]] err::Result<std::string> inflate_entry(const PackEntry& entry, size_t max_size,
                                                       err::Budget& budget) const;
  /// Yields the zlib stream that starts at `offset` one window at a time.
  std::function<std::string_view()> stream_reader(uint64_t offset) const;
  err::Error corrupt(const text::Message& what) const;
  static err::Result<Pack> check(fs::FileWindow file, PackIndex index, std::string origin);
  err::Error read_failure() const;

  mutable fs::FileWindow file_;  // reads move its window
  PackIndex index_;
  std::string origin_;
};

/// Applies the delta `delta` to `base`. Fails when the delta does not fit the
/// base, is malformed, or describes a result larger than `max_size`.
[[nodiscard]] err::Result<std::string> apply_delta(std::string_view base, std::string_view delta,
                                                   size_t max_size);

/// The result size a delta declares in its header; nullopt when the header is
/// truncated.
std::optional<uint64_t> delta_result_size(std::string_view delta);

}  // namespace git
