// One reftable file: its header and footer, and the lookup of a ref by name.
//
// A table is read through a Source (positioned reads of a file, or bytes in memory), so the
// parser does no I/O of its own and tests and fuzzers feed bytes directly. A lookup reads the
// header-sized prefix and the footer once, when the table is opened, and then only the blocks
// on one path from the ref index (or, in a table without an index, the ref blocks in order) to
// the ref block that holds the name: a binary search through each block's restart points and a
// short linear scan after it. Log and object blocks are never read.
//
// Blocks are read through a window of 4 KiB: a block is read to its own length (whatever block
// size the header declares), and the blocks that follow one another closely are read together.
// A lookup thus reads a table at most about once more than the blocks on its path.
//
// Every length and position read from the table is checked against the table's size before it
// is used; a block is at most 16 MiB (the format's 24-bit length), the only memory a lookup
// holds beyond the names it decodes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "git/object_id.hpp"

namespace git::reftable {

/// Random access to a table's bytes.
class Source {
 public:
  virtual ~Source() = default;
  /// The number of bytes in the table.
  virtual uint64_t size() const = 0;
  /// Fills `out` with the `length` bytes at `offset`; the caller keeps offset + length within
  /// size(). Errors carry the system's reason.
  virtual err::Result<void> read(uint64_t offset, size_t length, char* out) const = 0;
};

/// A table held in memory (owned by the caller, who keeps it alive).
class BytesSource final : public Source {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  err::Result<void> read(uint64_t offset, size_t length, char* out) const override;

 private:
  std::string_view bytes_;
};

/// What a ref record holds.
enum class ValueType : uint8_t {
  Deletion = 0,  // a tombstone: the name has no value from this table down
  Id = 1,        // one object id
  IdPeeled = 2,  // an object id (an annotated tag) and the object it peels to
  Symbolic = 3,  // the name of another ref
};

struct RefRecord {
  std::string name;
  ValueType type = ValueType::Deletion;
  uint64_t update_index = 0;  // the table's min_update_index plus the record's delta
  ObjectId id{};              // Id and IdPeeled
  ObjectId peeled{};          // IdPeeled
  std::string target;         // Symbolic
};

/// One opened table. Lookups are const and read through the source.
class Table {
 public:
  /// Reads and checks the header and the footer: the magic, a known version (1; or 2 with the
  /// SHA-1 hash id, SHA-256 being refused), the footer repeating the header, the footer's
  /// CRC-32, and section positions that lie inside the table. `origin` (the file's path) names
  /// the table in every error.
  static err::Result<Table> open(std::unique_ptr<Source> source, std::string origin);

  /// The record named exactly `name` (byte-wise), a deletion included; nullopt when this table
  /// has none.
  err::Result<std::optional<RefRecord>> find(std::string_view name) const;

  int version() const { return version_; }
  uint32_t block_size() const { return block_size_; }
  uint64_t min_update_index() const { return min_update_index_; }
  uint64_t max_update_index() const { return max_update_index_; }
  const std::string& origin() const { return origin_; }

 private:
  struct Block;

  Table() = default;
  err::Result<void> read_footer(std::string_view header);
  // Loads the window with the bytes from `position` (below data_end_) on.
  err::Result<void> load_window(uint64_t position) const;
  bool in_window(uint64_t position, uint64_t length) const {
    return position >= window_start_ && position - window_start_ <= window_.size() &&
           length <= window_.size() - (position - window_start_);
  }
  err::Result<Block> read_block(uint64_t position, char type) const;
  err::Result<std::optional<uint64_t>> next_block(const Block& block) const;
  err::Result<std::optional<RefRecord>> find_in_ref_block(const Block& block,
                                                          std::string_view name) const;
  err::Result<std::optional<RefRecord>> find_indexed(std::string_view name) const;
  err::Result<std::optional<RefRecord>> find_scanning(std::string_view name) const;
  err::Error malformed(const text::Message& detail) const;

  std::unique_ptr<Source> source_;
  std::string origin_;
  int version_ = 1;
  size_t header_size_ = 0;
  size_t footer_size_ = 0;
  uint32_t block_size_ = 0;
  uint64_t min_update_index_ = 0;
  uint64_t max_update_index_ = 0;
  uint64_t ref_index_position_ = 0;
  uint64_t refs_end_ = 0;  // where the ref blocks end (the next section, or the footer)
  uint64_t data_end_ = 0;  // where the footer begins
  // The bytes last read through the window, and where they start in the table.
  mutable std::string window_;
  mutable uint64_t window_start_ = 0;
};

}  // namespace git::reftable
