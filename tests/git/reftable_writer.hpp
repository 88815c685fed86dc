// A small writer of reftables for tests: every block layout the format allows (aligned or
// not, with or without a single- or multi-level index, any restart interval), so that the
// reader meets shapes Git's own writer does not produce.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "git/refs/reftable.hpp"

namespace test_reftable {

using git::reftable::RefRecord;
using git::reftable::ValueType;

// Writes the low `bytes` bytes of v, most significant first, by filling the string from its end.
// Higher bits are dropped without notice, so the value has to fit: be(500, 3) gives 00 01 f4.
inline std::string be(uint64_t v, int bytes) {
  std::string out(bytes, '\0');
  for (int i = bytes - 1; i >= 0; --i, v >>= 8)
    out[i] = static_cast<char>(v & 0xff);
  return out;
}

// The format's varint, the inverse of the reader's decoding.
inline std::string varint(uint64_t v) {
  std::string out(1, static_cast<char>(v & 0x7f));
  // Each further group of seven bits is stored less one, so every number has a single encoding and
  // a decoder must add the one back. For 300 the last byte is 2c, the rest is 2, and 2 - 1 gives
  // 81 in front: 81 2c.
  while (v >>= 7) {
    --v;
    out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7f)));
  }
  return out;
}

inline git::ObjectId oid(unsigned char fill) {
  git::ObjectId id;
  id.fill(fill);
  return id;
}

inline std::string raw(const git::ObjectId& id) {
  return std::string(id.begin(), id.end());
}

struct Shape {
  uint32_t block_size = 256;  // 0: unaligned
  size_t capacity = 256;      // bytes of records a ref block may hold when unaligned
  // Used as a divisor when records are grouped, so it must be at least 1.
  int restart_interval = 16;
  bool index = true;               // write a ref index when there are several ref blocks
  size_t index_fanout = 0;         // records per index block; 0: a single level
  bool trailing_sections = false;  // object and log blocks (garbage) after the refs
  int version = 1;
  // Goes into the header and footer only when version is 2.
  std::string hash_id = "sha1";
};

// Lays out `records` (sorted by name) as a table of `shape`.
class TableWriter {
 public:
  explicit TableWriter(Shape shape) : s_(std::move(shape)) {}

  // Assigns header_ and out_ afresh, so one writer can produce several tables. Without records the
  // result has no ref block and no index.
  std::string write(const std::vector<RefRecord>& records) {
    // The update index range is fixed at 1 to 9. encode_ref stores each index less that minimum of
    // 1, so records need an index of at least 1.
    header_ = "REFT" + std::string(1, static_cast<char>(s_.version)) + be(s_.block_size, 3) +
              be(1, 8) + be(9, 8) + (s_.version == 2 ? s_.hash_id : "");
    out_ = header_;
    std::vector<std::pair<std::string, uint64_t>> last_keys;  // of every ref block
    size_t i = 0;
    while (i < records.size()) {
      // The first ref block counts from offset 0 and so includes the file header; later ones start
      // where the output ends.
      uint64_t start = out_.empty() || last_keys.empty() ? 0 : out_.size();
      std::vector<std::string> encoded;
      size_t limit = s_.block_size ? s_.block_size : s_.capacity + header_.size();
      std::string prior;
      size_t used = (start == 0 ? header_.size() : 0) + 4 + 2;
      size_t first = i;
      for (; i < records.size(); ++i) {
        bool restart = (i - first) % s_.restart_interval == 0;
        std::string rec = encode_ref(records[i], restart ? "" : prior);
        // The first record is taken even when it exceeds the limit, otherwise the loop would never
        // advance. A record that does not fit leaves i unchanged and is encoded again in the next
        // block, there with its full name.
        if (used + rec.size() + (restart ? 3 : 0) > limit && i > first) break;
        used += rec.size() + (restart ? 3 : 0);
        encoded.push_back(std::move(rec));
        prior = records[i].name;
      }
      write_block('r', start, encoded, s_.restart_interval, true);
      last_keys.push_back({prior, start});
    }
    uint64_t index_position = 0;
    if (s_.index && last_keys.size() > 1) index_position = write_index(last_keys);
    uint64_t obj = 0, log = 0;
    if (s_.trailing_sections) {
      obj = out_.size();
      out_ += 'o';
      out_ += be(9, 3) + std::string(5, '\xff');
      log = out_.size();
      out_ += 'g';
      out_ += be(500, 3) + std::string(7, '\xee');
    }
    std::string footer =
        header_ + be(index_position, 8) + be(obj << 5, 8) + be(0, 8) + be(log, 8) + be(0, 8);
    // The checksum covers the repeated header and the five positions, so it must be appended after
    // them.
    footer += be(crc32(0, reinterpret_cast<const Bytef*>(footer.data()), footer.size()), 4);
    return out_ + footer;
  }

 private:
  // After "refs/heads/aa", the name "refs/heads/ab" shares 12 bytes and stores only "b", with 1 <<
  // 3 | type as its length and type. An empty prior yields the full name, as a restart point
  // needs.
  std::string encode_ref(const RefRecord& r, const std::string& prior) {
    size_t common = 0;
    while (common < prior.size() && common < r.name.size() && prior[common] == r.name[common])
      ++common;
    std::string out = varint(common) +
                      varint((r.name.size() - common) << 3 | static_cast<unsigned>(r.type)) +
                      r.name.substr(common) + varint(r.update_index - 1);
    if (r.type == ValueType::Id || r.type == ValueType::IdPeeled) out += raw(r.id);
    if (r.type == ValueType::IdPeeled) out += raw(r.peeled);
    if (r.type == ValueType::Symbolic) out += varint(r.target.size()) + r.target;
    return out;
  }

  // Appends a block of `records` whose restart points are every `interval`-th record.
  void write_block(char type, uint64_t start, const std::vector<std::string>& records, int interval,
                   bool pad) {
    if (start != 0) out_.resize(start);
    size_t type_at = out_.size();
    out_ += type + std::string(3, '\0');
    std::string restarts;
    for (size_t k = 0; k < records.size(); ++k) {
      // The interval must match the one used to encode the records, or a restart would point at a
      // shortened name.
      if (k % interval == 0) restarts += be(out_.size() - start, 3);
      out_ += records[k];
    }
    out_ += restarts + be(restarts.size() / 3, 2);
    std::string length = be(out_.size() - start, 3);
    // The length is known only now, so it replaces the three zero bytes reserved above. Padding
    // comes later and is not counted.
    out_.replace(type_at + 1, 3, length);
    if (pad && s_.block_size && out_.size() - start < s_.block_size)
      out_.resize(start + s_.block_size, '\0');
  }

  // Builds levels bottom up until one block remains and returns its position. Ten ref blocks with
  // a fanout of 3 give 4, then 2, then 1 index block. A fanout of 1 would never shrink a level and
  // so never finish.
  uint64_t write_index(std::vector<std::pair<std::string, uint64_t>> level) {
    while (true) {
      size_t fanout = s_.index_fanout ? s_.index_fanout : level.size();
      std::vector<std::pair<std::string, uint64_t>> next;
      for (size_t k = 0; k < level.size(); k += fanout) {
        std::vector<std::string> records;
        std::string prior;
        for (size_t j = k; j < std::min(level.size(), k + fanout); ++j) {
          // The 4 must agree with the interval passed to write_block below.
          bool restart = (j - k) % 4 == 0;
          const std::string& key = level[j].first;
          size_t common = 0;
          if (!restart)
            while (common < prior.size() && common < key.size() && prior[common] == key[common])
              ++common;
          records.push_back(varint(common) + varint((key.size() - common) << 3) +
                            key.substr(common) + varint(level[j].second));
          prior = key;
        }
        uint64_t position = out_.size();
        write_block('i', position, records, 4, true);
        // A block is known to the level above by its last key.
        next.push_back({prior, position});
      }
      if (next.size() == 1) return next[0].second;
      level = std::move(next);
    }
  }

  Shape s_;
  std::string header_;
  std::string out_;
};

inline RefRecord ref(std::string name, ValueType type, unsigned char fill = 1,
                     std::string target = {}) {
  RefRecord r;
  r.name = std::move(name);
  r.type = type;
  // Stays between 1 and 3, inside the range the writer's header announces.
  r.update_index = 1 + fill % 3;
  if (type == ValueType::Id || type == ValueType::IdPeeled) r.id = oid(fill);
  if (type == ValueType::IdPeeled) r.peeled = oid(static_cast<unsigned char>(fill + 100));
  r.target = std::move(target);
  return r;
}

}  // namespace test_reftable
