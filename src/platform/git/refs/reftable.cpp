#include "refs/reftable.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace git::reftable {

namespace {

constexpr std::string_view MAGIC = "REFT";
constexpr size_t HEADER_V1 = 24;
constexpr size_t HEADER_V2 = 28;
constexpr size_t FOOTER_V1 = 68;
constexpr size_t FOOTER_V2 = 72;
constexpr size_t HASH_SIZE = 20;
constexpr size_t BLOCK_HEADER = 4;  // type byte and 24-bit length
// How much is read at once: the start of a block (a longer block is completed with a second
// read), and the blocks after it when they follow closely.
constexpr size_t WINDOW = 4096;
// Index levels followed from the root before the table is taken to be looping; a table with
// the smallest blocks and 2^64 refs needs far fewer.
constexpr int MAX_INDEX_LEVELS = 32;

uint64_t be(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v = v << 8 | p[i];
  return v;
}

// Sizes `s` to `n` bytes without clearing them first (a block is read over them at once, and
// clearing a 4 KiB block costs more than searching it).
void resize_for_read(std::string& s, size_t n) {
  s.resize_and_overwrite(n, [](char*, size_t size) { return size; });
}

const unsigned char* bytes_of(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Sequential decoding of records: varints and byte runs, never past `end`.
struct Reader {
  const unsigned char* p;
  const unsigned char* end;

  size_t left() const { return static_cast<size_t>(end - p); }

  // The format's varint (as in pack files' offset deltas): 7 bits a byte, most significant
  // group first, each continuation adding one before the shift.
  bool varint(uint64_t& out) {
    if (p == end) return false;
    uint64_t v = *p & 0x7f;
    while (*p++ & 0x80) {
      if (p == end || v >= (std::numeric_limits<uint64_t>::max() >> 7)) return false;
      v = ((v + 1) << 7) | (*p & 0x7f);
    }
    out = v;
    return true;
  }

  bool take(size_t n, const unsigned char*& out) {
    if (n > left()) return false;
    out = p;
    p += n;
    return true;
  }
};

// Reads a record's key (prefix-compressed against `key`, which holds the previous record's key
// and receives this one's) and the three bits stored beside the suffix length.
bool read_key(Reader& r, std::string& key, unsigned& extra) {
  uint64_t prefix = 0, suffix_and_extra = 0;
  if (!r.varint(prefix) || !r.varint(suffix_and_extra) || prefix > key.size()) return false;
  const unsigned char* suffix = nullptr;
  if (!r.take(suffix_and_extra >> 3, suffix)) return false;
  extra = static_cast<unsigned>(suffix_and_extra & 7);
  key.resize(prefix);
  key.append(reinterpret_cast<const char*>(suffix), suffix_and_extra >> 3);
  return true;
}

// Reads a ref record's value of type `type` into `rec` (which may be null to skip it).
bool read_ref_value(Reader& r, unsigned type, uint64_t min_update_index, RefRecord* rec) {
  uint64_t delta = 0;
  if (!r.varint(delta)) return false;
  const unsigned char* bytes = nullptr;
  switch (type) {
    case 0:
      break;
    case 1:
    case 2:
      if (!r.take(HASH_SIZE * type, bytes)) return false;
      if (rec) {
        std::memcpy(rec->id.data(), bytes, HASH_SIZE);
        if (type == 2) std::memcpy(rec->peeled.data(), bytes + HASH_SIZE, HASH_SIZE);
      }
      break;
    case 3: {
      uint64_t length = 0;
      if (!r.varint(length) || !r.take(length, bytes)) return false;
      if (rec) rec->target.assign(reinterpret_cast<const char*>(bytes), length);
      break;
    }
    default:
      return false;  // 4 to 7 are reserved
  }
  if (rec) {
    rec->type = static_cast<ValueType>(type);
    rec->update_index = min_update_index + delta;
  }
  return true;
}

}  // namespace

err::Result<void> BytesSource::read(uint64_t offset, size_t length, char* out) const {
  if (offset > bytes_.size() || length > bytes_.size() - offset)
    return err::fail(text::Message("Read of ") + length + " bytes at " + offset + " past the end");
  std::memcpy(out, bytes_.data() + offset, length);
  return {};
}

// One block as read from the table. data[0] is the byte at `start` in the file; for the first
// block `start` is 0 and the file header comes before the block's type byte, since the format
// counts the first block's length and restart offsets from the start of the file.
struct Table::Block {
  uint64_t start = 0;
  std::string data;  // at least `length` bytes
  char type = 0;
  size_t length = 0;    // the block's length, padding excluded
  size_t records = 0;   // offset of the first record
  size_t restarts = 0;  // offset of the restart table, where the records end
  size_t restart_count = 0;
};

err::Error Table::malformed(const text::Message& detail) const {
  return err::Error("Reftable " + text::shown(origin_) + " is malformed: " + detail);
}

err::Result<Table> Table::open(std::unique_ptr<Source> source, std::string origin) {
  Table t;
  t.source_ = std::move(source);
  t.origin_ = std::move(origin);
  const uint64_t size = t.source_->size();
  std::string header(std::min<uint64_t>(size, HEADER_V2), '\0');
  if (auto r = t.source_->read(0, header.size(), header.data()); !r)
    return std::unexpected(
        std::move(r.error()).context("Reftable " + text::shown(t.origin_) + " could not be read"));
  if (header.size() < MAGIC.size() + 1 || !header.starts_with(MAGIC))
    return std::unexpected(t.malformed("it does not start with the reftable signature"));
  t.version_ = static_cast<unsigned char>(header[4]);
  if (t.version_ != 1 && t.version_ != 2)
    return std::unexpected(t.malformed(text::Message("version ") + t.version_ + " is unknown"));
  t.header_size_ = t.version_ == 1 ? HEADER_V1 : HEADER_V2;
  t.footer_size_ = t.version_ == 1 ? FOOTER_V1 : FOOTER_V2;
  if (size < t.header_size_ + t.footer_size_)
    return std::unexpected(
        t.malformed(text::Message("its ") + size + " bytes cannot hold a header and a footer"));
  header.resize(t.header_size_);
  const unsigned char* h = bytes_of(header);
  if (t.version_ == 2) {
    std::string_view hash_id(header.data() + HEADER_V1, 4);
    if (hash_id == "s256")
      return std::unexpected(
          err::Error("Reftable " + text::shown(t.origin_) + " holds SHA-256 object ids")
              .context("The object format 'sha256' is not supported"));
    if (hash_id != "sha1") return std::unexpected(t.malformed("its hash id is unknown"));
  }
  t.block_size_ = static_cast<uint32_t>(be(h + 5, 3));
  t.min_update_index_ = be(h + 8, 8);
  t.max_update_index_ = be(h + 16, 8);
  if (auto r = t.read_footer(header); !r) return std::unexpected(std::move(r.error()));
  return t;
}

err::Result<void> Table::read_footer(std::string_view header) {
  const uint64_t size = source_->size();
  data_end_ = size - footer_size_;
  std::string footer(footer_size_, '\0');
  if (auto r = source_->read(data_end_, footer_size_, footer.data()); !r)
    return std::unexpected(
        std::move(r.error()).context("Reftable " + text::shown(origin_) + " could not be read"));
  const unsigned char* f = bytes_of(footer);
  if (std::string_view(footer).substr(0, header_size_) != header)
    return std::unexpected(malformed("the footer does not repeat the header"));
  const uint32_t stored = static_cast<uint32_t>(be(f + footer_size_ - 4, 4));
  if (crc32(0, f, static_cast<uInt>(footer_size_ - 4)) != stored)
    return std::unexpected(malformed("the footer's CRC-32 does not match"));
  const unsigned char* p = f + header_size_;
  struct {
    text::Literal name;
    uint64_t position;
  } sections[] = {
      {"ref index", be(p, 8)}, {"object", be(p + 8, 8) >> 5}, {"object index", be(p + 16, 8)},
      {"log", be(p + 24, 8)},  {"log index", be(p + 32, 8)},
  };
  ref_index_position_ = sections[0].position;
  refs_end_ = data_end_;
  for (const auto& s : sections) {
    if (s.position == 0) continue;  // the section is absent
    if (s.position < header_size_ || s.position >= data_end_)
      return std::unexpected(malformed("the " + text::Message(s.name) + " position " + s.position +
                                       " lies outside the table"));
    refs_end_ = std::min(refs_end_, s.position);
  }
  return {};
}

err::Result<void> Table::load_window(uint64_t position) const {
  const size_t length = static_cast<size_t>(std::min<uint64_t>(WINDOW, data_end_ - position));
  resize_for_read(window_, length);
  if (auto r = source_->read(position, length, window_.data()); !r) {
    window_.clear();
    return std::unexpected(
        std::move(r.error()).context("Reftable " + text::shown(origin_) + " could not be read"));
  }
  window_start_ = position;
  return {};
}

err::Result<Table::Block> Table::read_block(uint64_t position, char type) const {
  Block b;
  b.start = position;
  const size_t type_at = position == 0 ? header_size_ : 0;
  if (position >= data_end_)
    return std::unexpected(
        malformed(text::Message("a block position ") + position + " lies past the last block"));
  const uint64_t available = data_end_ - position;
  auto where = [position] { return text::Message("the block at ") + position; };
  if (available < type_at + BLOCK_HEADER)
    return std::unexpected(malformed(where() + " is cut short"));
  if (!in_window(position, type_at + BLOCK_HEADER)) {
    if (auto r = load_window(position); !r) return std::unexpected(std::move(r.error()));
  }
  const char* start = window_.data() + (position - window_start_);
  b.type = start[type_at];
  if (type && b.type != type)
    return std::unexpected(
        malformed(where() + " is not of type " +
                  text::shown(std::string_view(&type, 1), text::Quotes::Single)));
  b.length =
      static_cast<size_t>(be(reinterpret_cast<const unsigned char*>(start) + type_at + 1, 3));
  b.records = type_at + BLOCK_HEADER;
  if (b.length < b.records + 2 || b.length > available)
    return std::unexpected(
        malformed(where() + " has a length of " + b.length + ", which does not fit"));
  // The block's own length is read, whatever the block size: what the window holds of it, and
  // the rest at once.
  const size_t have =
      static_cast<size_t>(std::min<uint64_t>(b.length, window_start_ + window_.size() - position));
  resize_for_read(b.data, b.length);
  std::memcpy(b.data.data(), start, have);
  if (have < b.length) {
    if (auto r = source_->read(position + have, b.length - have, b.data.data() + have); !r)
      return std::unexpected(
          std::move(r.error()).context("Reftable " + text::shown(origin_) + " could not be read"));
  }
  b.restart_count = static_cast<size_t>(be(bytes_of(b.data) + b.length - 2, 2));
  if (b.restart_count == 0 || 3 * b.restart_count + 2 > b.length - b.records)
    return std::unexpected(malformed(where() + " has a restart table that does not fit"));
  b.restarts = b.length - 2 - 3 * b.restart_count;
  return b;
}

// The position of the block after `block`: aligned tables pad every block to the block size,
// except a block the next one follows directly (its first byte after the length is not the
// NUL of padding); unaligned tables have no padding.
err::Result<std::optional<uint64_t>> Table::next_block(const Block& block) const {
  uint64_t full = block.length;
  if (block_size_ != 0 && block.length < block_size_) {
    const uint64_t after = block.start + block.length;
    if (after >= data_end_) return std::nullopt;
    // The window is loaded there: the block that follows directly is then read from it.
    if (!in_window(after, 1)) {
      if (auto r = load_window(after); !r) return std::unexpected(std::move(r.error()));
    }
    if (window_[after - window_start_] == 0) full = block_size_;
  }
  const uint64_t next = block.start + full;
  if (next >= refs_end_) return std::nullopt;
  return next;
}

namespace {

// Where a search inside a block stopped: the first record whose key is not less than the one
// sought, with the reader placed on its value.
struct Hit {
  std::string key;
  unsigned extra = 0;
  Reader value;
};

// Searches `block` for the first record whose key is not less than `want`: a binary search
// through the restart points (each restart record holds its whole key), then a linear scan
// from the last restart point whose key is not greater than `want`. `skip` steps over a
// record's value. nullopt when every key is less than `want`.
template <class Skip, class Bad>
err::Result<std::optional<Hit>> seek(const std::string& data, size_t records, size_t restarts,
                                     size_t count, std::string_view want, Skip skip, Bad bad) {
  const unsigned char* base = bytes_of(data);
  const unsigned char* end = base + restarts;
  auto restart = [&](size_t i) -> err::Result<size_t> {
    size_t offset = static_cast<size_t>(be(base + restarts + 3 * i, 3));
    if (offset < records || offset >= restarts)
      return std::unexpected(bad(text::Message("restart point ") + i + " lies outside its block"));
    return offset;
  };
  size_t lo = 0, hi = count;  // the first restart whose key is greater than `want` is in [lo, hi]
  std::string key;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    auto offset = restart(mid);
    if (!offset) return std::unexpected(std::move(offset.error()));
    // A restart record's key is whole (its prefix length is 0): compared where it lies.
    Reader r{base + *offset, end};
    uint64_t prefix = 1, suffix_and_extra = 0;
    const unsigned char* suffix = nullptr;
    if (!r.varint(prefix) || prefix != 0 || !r.varint(suffix_and_extra) ||
        !r.take(suffix_and_extra >> 3, suffix))
      return std::unexpected(bad(text::Message("the record at restart point ") + mid +
                                 " is cut short or prefix-compressed"));
    if (std::string_view(reinterpret_cast<const char*>(suffix), suffix_and_extra >> 3) > want)
      hi = mid;
    else
      lo = mid + 1;
  }
  size_t position = records;
  if (lo > 0) {
    auto offset = restart(lo - 1);
    if (!offset) return std::unexpected(std::move(offset.error()));
    position = *offset;
  }
  key.clear();
  Reader r{base + position, end};
  while (r.p < end) {
    const size_t at = static_cast<size_t>(r.p - base);
    unsigned extra = 0;
    if (!read_key(r, key, extra))
      return std::unexpected(bad(text::Message("the record at offset ") + at + " is malformed"));
    if (std::string_view(key) >= want) return Hit{std::move(key), extra, r};
    if (!skip(r, extra))
      return std::unexpected(bad(text::Message("the record at offset ") + at + " is malformed"));
  }
  return std::nullopt;
}

}  // namespace

err::Result<std::optional<RefRecord>> Table::find_in_ref_block(const Block& block,
                                                               std::string_view name) const {
  auto bad = [&](const text::Message& detail) {
    return malformed(text::Message("in the block at ") + block.start + ", " + detail);
  };
  auto skip = [&](Reader& r, unsigned type) {
    return read_ref_value(r, type, min_update_index_, nullptr);
  };
  auto hit = seek(block.data, block.records, block.restarts, block.restart_count, name, skip, bad);
  if (!hit) return std::unexpected(std::move(hit.error()));
  if (!*hit || (*hit)->key != name) return std::nullopt;
  RefRecord rec;
  if (!read_ref_value((*hit)->value, (*hit)->extra, min_update_index_, &rec))
    return std::unexpected(bad("the record of " + text::excerpt(name) + " has a malformed value"));
  rec.name = std::move((*hit)->key);
  return rec;
}

// Follows the ref index from its root: in each index block the first record whose key (the
// last name of the block it points to) is not less than `name` leads one level down, until a
// ref block is reached.
err::Result<std::optional<RefRecord>> Table::find_indexed(std::string_view name) const {
  auto block = read_block(ref_index_position_, 'i');
  if (!block) return std::unexpected(std::move(block.error()));
  for (int level = 0; level < MAX_INDEX_LEVELS; ++level) {
    auto bad = [&](const text::Message& detail) {
      return malformed(text::Message("in the index block at ") + block->start + ", " + detail);
    };
    auto skip = [](Reader& r, unsigned) {
      uint64_t position = 0;
      return r.varint(position);
    };
    auto hit =
        seek(block->data, block->records, block->restarts, block->restart_count, name, skip, bad);
    if (!hit) return std::unexpected(std::move(hit.error()));
    if (!*hit) return std::nullopt;  // `name` sorts after every ref of the table
    uint64_t child = 0;
    if (!(*hit)->value.varint(child))
      return std::unexpected(bad("an index record has no block position"));
    block = read_block(child, 0);
    if (!block) return std::unexpected(std::move(block.error()));
    if (block->type == 'r') return find_in_ref_block(*block, name);
    if (block->type != 'i')
      return std::unexpected(malformed(text::Message("the index points at the block at ") + child +
                                       ", which is no ref block"));
  }
  return std::unexpected(
      malformed(text::Message("its ref index has more than ") + MAX_INDEX_LEVELS + " levels"));
}

// Without an index, the ref blocks are visited in order: the last one whose first name is not
// greater than `name` is the only one that can hold it.
err::Result<std::optional<RefRecord>> Table::find_scanning(std::string_view name) const {
  std::optional<Block> candidate;
  std::optional<uint64_t> position = uint64_t{0};
  if (refs_end_ <= header_size_) return std::nullopt;  // no ref blocks at all
  while (position) {
    auto block = read_block(*position, 0);
    if (!block) return std::unexpected(std::move(block.error()));
    if (block->type != 'r') break;
    Reader r{bytes_of(block->data) + block->records, bytes_of(block->data) + block->restarts};
    std::string first;
    unsigned extra = 0;
    if (!read_key(r, first, extra))
      return std::unexpected(malformed(text::Message("the first record of the block at ") +
                                       block->start + " is malformed"));
    if (std::string_view(first) > name) break;
    auto next = next_block(*block);
    if (!next) return std::unexpected(std::move(next.error()));
    candidate = std::move(*block);
    position = *next;
  }
  if (!candidate) return std::nullopt;
  return find_in_ref_block(*candidate, name);
}

err::Result<std::optional<RefRecord>> Table::find(std::string_view name) const {
  return ref_index_position_ ? find_indexed(name) : find_scanning(name);
}

}  // namespace git::reftable
