/*
 * Finds objects in a Git pack through its version 2 index and rebuilds them, reading both files
 * through windows instead of whole. Opening checks the headers, sizes and stored checksums that
 * tie the two files together. A lookup turns an id into a pack offset; the entry header there
 * gives the type, the size and, for a delta, the base, which is followed until an entry stored
 * whole is reached. Reading inflates that entry and applies the deltas on the way back, charging a
 * budget before the bytes are produced. A view of a file window holds only until the next read, so
 * the code decodes or copies what it needs first.
 */
#include "odb/pack.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "odb/odb_zlib.hpp"
#include "text/text.hpp"

namespace git {

namespace {

// The length of an object id and of each trailing checksum; an index ends with two of them, a pack
// with one.
constexpr size_t HASH = 20;
constexpr size_t FANOUT_END = 8 + 256 * 4;  // header and fan-out
// Four bytes each for the signature, the version and the object count.
constexpr size_t PACK_HEADER = 12;

// Goes through unsigned char so that bytes from 0x80 up are not sign-extended, and byte by byte so
// that `p` needs no alignment. The bytes 00 00 01 02 give 258.
uint32_t be32(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

uint64_t be64(const char* p) {
  return uint64_t{be32(p)} << 32 | be32(p + 4);
}

}  // namespace

// ---- index
// -----------------------------------------------------------------------------------

err::Result<PackIndex> PackIndex::open(fs::UniqueFd fd, uint64_t size, std::string origin) {
  return check(fs::FileWindow(std::move(fd), size, WINDOW), std::move(origin));
}

// Runs the same checks as open over bytes already in memory; `window` sets how many ids find
// examines per read.
err::Result<PackIndex> PackIndex::parse(std::string_view bytes, std::string origin, size_t window) {
  return check(fs::FileWindow(bytes, window), std::move(origin));
}

err::Error PackIndex::read_failure() const {
  return err::Error("Could not read pack index " + text::shown(origin_) + ": " +
                    err::os_error_text(file_.error()));
}

// Validates the layout that find relies on: a fan-out that never decreases and a file size that
// fits the object count. The ids themselves are not read here.
err::Result<PackIndex> PackIndex::check(fs::FileWindow file, std::string origin) {
  PackIndex index;
  index.file_ = std::move(file);
  // The label goes into messages only; it is escaped there.
  index.origin_ = std::move(origin);
  fs::FileWindow& f = index.file_;
  auto corrupt = [&](const text::Message& what) {
    return err::fail("Pack index " + text::shown(index.origin_) + " is corrupt: " + what);
  };
  const uint64_t size = f.size();
  std::string_view head = f.view(0, FANOUT_END);  // valid until the next read
  if (f.error() != 0) return std::unexpected(index.read_failure());
  // A version 1 index has no signature and starts directly with its fan-out table, so a missing
  // signature is taken as version 1.
  if (size >= 8 && std::memcmp(head.data(), "\377tOc", 4) != 0)
    return err::fail("Pack index " + text::shown(index.origin_) +
                     " has version 1, which is not supported");
  // An index without objects has 1032 + 40 = 1072 bytes. Passing this makes the fan-out reads
  // below stay inside `head`.
  if (size < FANOUT_END + 2 * HASH) return corrupt("too short");
  uint32_t version = be32(head.data() + 4);
  if (version != 2)
    return err::fail("Pack index " + text::shown(index.origin_) + " has version " + version +
                     ", which is not supported");
  uint32_t previous = 0;
  // Entry b counts the ids whose first byte is at most b, so the last entry is the total. Counts
  // that never decrease give find a range with lo <= hi for each first byte.
  for (size_t b = 0; b < 256; ++b) {
    uint32_t f_b = be32(head.data() + 8 + 4 * b);
    if (f_b < previous) return corrupt("the fan-out table decreases");
    index.fanout_[b] = previous = f_b;
  }
  // Widened to 64 bits so that the products below cannot overflow. Each object takes 28 bytes: its
  // id, a 4-byte CRC and a 4-byte offset. The optional table of 8-byte offsets has at most n - 1
  // entries, since the pack's first object lies near its start. For 3 objects the size must be
  // from 1156 to 1172 bytes.
  uint64_t n = previous;
  uint64_t min_size = FANOUT_END + n * (HASH + 8) + 2 * HASH;
  uint64_t max_size = min_size + (n > 0 ? 8 * (n - 1) : 0);
  if (size < min_size || size > max_size)
    return corrupt(text::Message("its size does not match its ") + n + " objects");
  // The first of the two trailing hashes is the checksum of the pack this index belongs to;
  // Pack::check compares it with the pack's own trailer. It is copied because the view does not
  // outlast the next read.
  index.checksum_ = std::string(f.view(size - 2 * HASH, HASH));
  if (f.error() != 0) return std::unexpected(index.read_failure());
  index.count_ = static_cast<uint32_t>(n);
  return index;
}

err::Result<std::optional<uint64_t>> PackIndex::find(const ObjectId& id) const {
  fs::FileWindow& f = file_;
  const uint64_t n = count_;
  // The bucket of ids sharing the first byte. With fanout_[4] = 10 and fanout_[5] = 13, an id
  // starting with byte 5 can only be at positions 10 to 12. First byte 0 has no entry before it
  // and starts at 0.
  size_t lo = id[0] == 0 ? 0 : fanout_[id[0] - 1];
  size_t hi = fanout_[id[0]];
  // Each step reads one window of ids: the id lies before it, after it, or within it (then the
  // search ends there). The first window is placed where the id would lie if the ids of its
  // fan-out bucket were spread evenly, as object ids (hashes) are, so that one read usually
  // holds it; the later ones are centred on what is left, so that ids spread otherwise cost at
  // most the steps of a binary search more.
  const size_t per_window = std::max<size_t>(1, f.window() / HASH);
  bool first = true;
  // If the id is in the index, its position is in [lo, hi). Each pass either ends the search or
  // drops at least the ids it has read, so the loop terminates; that is why per_window is at least
  // 1.
  while (lo < hi) {
    const size_t count = std::min(hi - lo, per_window);
    size_t start = lo;
    if (hi - lo > count) {
      size_t guess = lo + (hi - lo) / 2;
      if (first) {
        // The id's next four bytes as a fraction of the bucket.
        const uint64_t next =
            uint64_t{id[1]} << 24 | uint64_t{id[2]} << 16 | uint64_t{id[3]} << 8 | uint64_t{id[4]};
        // Both factors are below 2^32, so the product fits 64 bits. In a bucket of 1000 ids, next
        // = 0x80000000 is half the range and gives lo + 500.
        guess = lo + static_cast<size_t>((uint64_t{hi - lo} * next) >> 32);
      }
      // The inner min stops the subtraction from wrapping below 0, and the clamp keeps the whole
      // window inside the range. With lo = 0, hi = 1000 and count = 204, a guess of 500 starts at
      // 398, while a guess of 990 is pulled back from 888 to 796.
      start = std::clamp(guess - std::min(guess, count / 2), lo, hi - count);
    }
    first = false;
    std::string_view ids = f.view(FANOUT_END + uint64_t{start} * HASH, count * HASH);
    if (ids.size() != count * HASH) return std::unexpected(read_failure());
    auto compare_at = [&](size_t i) {
      return std::memcmp(ids.data() + (i - start) * HASH, id.data(), HASH);
    };
    if (compare_at(start) > 0) {
      hi = start;
      continue;
    }
    if (compare_at(start + count - 1) < 0) {
      lo = start + count;
      continue;
    }
    // The id now lies between the window's first and last ids, so if this search misses it, no
    // other window can hold it.
    size_t l = start, h = start + count;
    while (l < h) {
      size_t mid = l + (h - l) / 2;
      int cmp = compare_at(mid);
      if (cmp < 0) {
        l = mid + 1;
      } else if (cmp > 0) {
        h = mid;
      } else {
        // The offsets follow all the ids and all the CRCs. This read invalidates `ids`, so each
        // path from here on must return without comparing again.
        std::string_view word = f.view(FANOUT_END + n * HASH + n * 4 + uint64_t{mid} * 4, 4);
        if (word.size() != 4) return std::unexpected(read_failure());
        uint32_t small = be32(word.data());
        // With the top bit clear the word is the pack offset itself. Otherwise its low 31 bits are
        // a position in the table of 8-byte offsets: 0x80000002 selects the third entry, 16 bytes
        // into that table.
        if ((small & 0x80000000u) == 0) return std::optional<uint64_t>(small);
        uint64_t large_at = FANOUT_END + n * (HASH + 8) + uint64_t{small & 0x7fffffffu} * 8;
        // The table must end where the two trailing hashes begin. The size check at opening allows
        // a range of table lengths, so the position has to be tested here.
        if (large_at + 8 > f.size() - 2 * HASH)
          return err::fail("Pack index " + text::shown(origin_) +
                           " is corrupt: a large offset is out of range");
        std::string_view large = f.view(large_at, 8);
        if (large.size() != 8) return std::unexpected(read_failure());
        return std::optional<uint64_t>(be64(large.data()));
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// ---- pack
// ------------------------------------------------------------------------------------

err::Result<Pack> Pack::open(fs::UniqueFd fd, uint64_t size, PackIndex index, std::string origin) {
  return check(fs::FileWindow(std::move(fd), size), std::move(index), std::move(origin));
}

err::Result<Pack> Pack::parse(std::string_view pack_bytes, PackIndex index, std::string origin,
                              size_t window) {
  return check(fs::FileWindow(pack_bytes, window), std::move(index), std::move(origin));
}

err::Error Pack::read_failure() const {
  return err::Error("Could not read pack " + text::shown(origin_) + ": " +
                    err::os_error_text(file_.error()));
}

// Accepts a pack only together with its own index: the object counts and the stored pack checksums
// must agree, since offsets from another index would point into the middle of entries.
err::Result<Pack> Pack::check(fs::FileWindow file, PackIndex index, std::string origin) {
  Pack pack;
  pack.file_ = std::move(file);
  pack.origin_ = std::move(origin);
  fs::FileWindow& f = pack.file_;
  // A tag is usually stored next to what it tags, often just after it.
  f.keep_before(f.window() / 4);
  auto corrupt = [&](const text::Message& what) {
    return err::fail("Pack " + text::shown(pack.origin_) + " is corrupt: " + what);
  };
  // Also ensures that subtracting HASH from the size, here and in the reading methods, cannot wrap
  // below 0.
  if (f.size() < PACK_HEADER + HASH) return corrupt("too short");
  // Both parts are copied, because viewing the trailer invalidates the view of the header.
  std::string header(f.view(0, PACK_HEADER));
  std::string trailer(f.view(f.size() - HASH, HASH));
  if (f.error() != 0) return std::unexpected(pack.read_failure());
  if (std::memcmp(header.data(), "PACK", 4) != 0) return corrupt("bad signature");
  uint32_t version = be32(header.data() + 4);
  if (version != 2 && version != 3)
    return err::fail("Pack " + text::shown(pack.origin_) + " has version " + version +
                     ", which is not supported");
  if (be32(header.data() + 8) != index.count())
    return corrupt("its object count differs from its index");
  if (trailer != index.pack_checksum())
    return err::fail("Pack " + text::shown(pack.origin_) + " does not match its index " +
                     text::shown(index.origin()));
  // Moved only now, as the messages above still use the index.
  pack.index_ = std::move(index);
  return pack;
}

err::Error Pack::corrupt(const text::Message& what) const {
  return err::Error("Pack " + text::shown(origin_) + " is corrupt: " + what);
}

// Decodes the header of the entry at `offset`: type, inflated size, the base if it is a delta, and
// where the compressed data starts. Nothing is inflated. The trailer bounds each step, so an entry
// can't run into the checksum.
err::Result<PackEntry> Pack::entry_at(uint64_t offset) const {
  const uint64_t end = file_.size() - HASH;
  // A message about the entry, made only when one is needed.
  auto bad = [&](const text::Message& what) {
    return std::unexpected(corrupt(text::Message("the entry at offset ") + offset + " " + what));
  };
  if (offset < PACK_HEADER || offset >= end) return bad("lies outside the pack");
  // A header is at most 1 + 9 size bytes, then 9 distance bytes or a 20-byte id: it fits in
  // the bytes read here, unless the pack ends first.
  std::string_view head =
      file_.view(offset, static_cast<size_t>(std::min<uint64_t>(64, end - offset)));
  if (file_.error() != 0) return std::unexpected(read_failure());
  auto at = [&](uint64_t o) { return static_cast<unsigned char>(head[o - offset]); };
  PackEntry entry;
  uint64_t p = offset;
  // The first byte holds a continuation bit, three bits of type and the lowest four bits of the
  // size; each further byte adds seven higher bits. The bytes 0x95 0x0a mean type 1 and size 5 +
  // (10 << 4) = 165.
  unsigned c = at(p++);
  entry.type = static_cast<int>((c >> 4) & 7);
  entry.size = c & 15;
  for (unsigned shift = 4; c & 0x80; shift += 7) {
    // Tested before each at(), because `head` stops at `end` when the entry is near the end of the
    // pack.
    if (p >= end) return bad("is truncated");
    // The shifts run 4, 11, and so on; 53 is the last one accepted, which keeps the size below
    // 2^60.
    if (shift > 57) return bad("has an oversized size field");
    c = at(p++);
    entry.size |= uint64_t{c & 0x7f} << shift;
  }
  // This leaves types 1 to 4, which are stored whole and cast straight to ObjectKind by the
  // callers, and the delta types 6 and 7.
  if (entry.type == 0 || entry.type == 5)
    return bad(text::Message("has invalid type ") + entry.type);
  // Type 6 names its base by the distance back from this entry, highest bits first. One is added
  // at each continuation so that longer encodings begin where shorter ones stop: one byte reaches
  // 127, and 0x80 0x00 means 128.
  if (entry.type == 6) {
    if (p >= end) return bad("is truncated");
    c = at(p++);
    uint64_t distance = c & 0x7f;
    while (c & 0x80) {
      if (p >= end) return bad("is truncated");
      if (distance >= (uint64_t{1} << 56)) return bad("has an oversized base distance");
      c = at(p++);
      distance = ((distance + 1) << 7) | (c & 0x7f);
    }
    // The base therefore lies strictly before this entry, so a chain of type 6 entries alone
    // cannot loop. An offset that falls into the pack header is refused when entry_at is called
    // for the base.
    if (distance == 0 || distance >= offset) return bad("has a delta base outside the pack");
    entry.base_offset = offset - distance;
  } else if (entry.type == 7) {
    // Type 7 names its base by object id; base_of looks it up in the index.
    if (end - p < HASH) return bad("is truncated");
    std::memcpy(entry.base_id.data(), head.data() + (p - offset), HASH);
    p += HASH;
  }
  // At least one byte of compressed data must be left before the trailer, so data_offset is always
  // below the limit used by stream_reader.
  if (p >= end) return bad("is truncated");
  entry.data_offset = p;
  return entry;
}

// Expects a delta entry. A base given by id may lie anywhere in this pack, even after the entry.
// Only a direct reference to itself is caught here; longer cycles run into the MAX_DELTA_CHAIN
// limit of the callers.
err::Result<uint64_t> Pack::base_of(uint64_t offset, const PackEntry& entry) const {
  if (entry.type == 6) return entry.base_offset;
  auto base = index_.find(entry.base_id);
  if (!base) return std::unexpected(std::move(base.error()));
  if (!*base)
    return std::unexpected(corrupt("the delta base " + text::shown(to_hex(entry.base_id)) +
                                   " of offset " + offset + " is not in the pack"));
  if (**base == offset)
    return std::unexpected(
        corrupt(text::Message("the entry at offset ") + offset + " is its own delta base"));
  return **base;
}

// A delta has the kind of its base, so following headers down to the first whole entry answers the
// question without inflating. The limit counts deltas: the loop may visit MAX_DELTA_CHAIN of them
// and then the whole entry.
err::Result<ObjectKind> Pack::kind_at(uint64_t offset) const {
  for (int depth = 0; depth <= MAX_DELTA_CHAIN; ++depth) {
    auto entry = entry_at(offset);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (entry->type <= 4) return static_cast<ObjectKind>(entry->type);
    auto base = base_of(offset, *entry);
    if (!base) return std::unexpected(std::move(base.error()));
    offset = *base;
  }
  return std::unexpected(corrupt(text::Message("a delta chain is longer than ") + MAX_DELTA_CHAIN));
}

std::function<std::string_view()> Pack::stream_reader(uint64_t offset) const {
  // The stream is read window by window until it ends; nothing assumes it fits a first read.
  const uint64_t end = file_.size() - HASH;
  // The function keeps `this` and its own position, so the pack must stay where it is while the
  // function is in use. Each piece comes from the pack's window and replaces what was viewed
  // before. At the trailer the requested length becomes 0.
  return [this, pos = offset, end]() mutable -> std::string_view {
    std::string_view piece = file_.piece(
        pos, static_cast<size_t>(std::min<uint64_t>(fs::FileWindow::DEFAULT_WINDOW, end - pos)));
    pos += piece.size();
    return piece;
  };
}

// The declared size is checked against the limit and charged before any inflating, so an oversized
// entry costs only its header.
err::Result<std::string> Pack::inflate_entry(const PackEntry& entry, size_t max_size,
                                             err::Budget& budget) const {
  if (entry.size > max_size)
    return std::unexpected(corrupt(text::Message("an entry of ") + entry.size +
                                   " bytes exceeds the limit of " + max_size));
  if (auto paid = budget.charge(entry.size); !paid) return std::unexpected(std::move(paid.error()));
  auto data = inflate_exact_pieces(stream_reader(entry.data_offset),
                                   static_cast<size_t>(entry.size), origin_);
  // Tested before the result is returned, since a failed read would otherwise be reported as a
  // corrupt stream.
  if (file_.error() != 0) return std::unexpected(read_failure());
  return data;
}

// For an entry stored whole, only the wanted bytes are charged and inflated, and max_size does not
// apply: size 5000 with limit 100 costs 100. A delta's first bytes may come from any part of its
// base, so it is rebuilt by read_at under max_size and then cut.
err::Result<Object> Pack::read_prefix_at(uint64_t offset, size_t limit, size_t max_size,
                                         err::Budget& budget) const {
  auto entry = entry_at(offset);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (entry->type > 4) {
    auto whole = read_at(offset, max_size, budget);
    if (whole && whole->data.size() > limit) whole->data.resize(limit);
    return whole;
  }
  size_t want = static_cast<size_t>(std::min<uint64_t>(entry->size, limit));
  if (auto paid = budget.charge(want); !paid) return std::unexpected(std::move(paid.error()));
  std::string data(want, '\0');
  auto got = inflate_prefix_pieces(stream_reader(entry->data_offset), data.data(), want, origin_);
  if (file_.error() != 0) return std::unexpected(read_failure());
  if (!got) return std::unexpected(std::move(got.error()));
  // inflate_prefix_pieces accepts a stream that ends early, so the missing bytes are noticed only
  // here.
  if (*got < want)
    return std::unexpected(
        corrupt(text::Message("the entry at offset ") + offset + " is shorter than it declares"));
  return Object{static_cast<ObjectKind>(entry->type), std::move(data)};
}

// Works in two passes: headers are followed down to the entry stored whole, remembering the
// deltas, and then the data is built back up. Only the current object and one delta are held
// inflated at a time, however long the chain.
err::Result<Object> Pack::read_at(uint64_t offset, size_t max_size, err::Budget& budget) const {
  std::vector<PackEntry> deltas;
  PackEntry entry;
  for (int depth = 0;; ++depth) {
    if (depth > MAX_DELTA_CHAIN)
      return std::unexpected(
          corrupt(text::Message("a delta chain is longer than ") + MAX_DELTA_CHAIN));
    auto e = entry_at(offset);
    if (!e) return std::unexpected(std::move(e.error()));
    if (e->type <= 4) {
      entry = *e;
      break;
    }
    auto base = base_of(offset, *e);
    if (!base) return std::unexpected(std::move(base.error()));
    deltas.push_back(*e);
    offset = *base;
  }
  auto data = inflate_entry(entry, max_size, budget);
  if (!data) return std::unexpected(std::move(data.error()));
  Object object{static_cast<ObjectKind>(entry.type), std::move(*data)};
  // A delta can be somewhat longer than its result; twice the limit is ample
  // and still bounded.
  const size_t max_delta = 2 * max_size + 64;
  // The delta pushed last is the one closest to the whole entry, so they are applied in reverse.
  // If C is a delta on B and B one on A, the list is C, B; B is applied to A first, then C to the
  // result.
  for (auto it = deltas.rbegin(); it != deltas.rend(); ++it) {
    auto delta = inflate_entry(*it, max_delta, budget);
    if (!delta) return std::unexpected(std::move(delta.error()));
    // The result is paid for before it is built; a size beyond `max_size` is left to
    // apply_delta to report.
    if (auto size = delta_result_size(*delta); size && *size <= max_size) {
      if (auto paid = budget.charge(*size); !paid) return std::unexpected(std::move(paid.error()));
    }
    // The errors of apply_delta are sentence endings such as "is truncated"; the subject is put in
    // front here.
    auto result = apply_delta(object.data, *delta, max_size);
    if (!result)
      return std::unexpected(corrupt(text::Message("the delta at data offset ") + it->data_offset +
                                     " " + result.error().message()));
    // Replaced only after apply_delta has returned, as it reads the old data as its base.
    object.data = std::move(*result);
  }
  return object;
}

// ---- deltas
// ----------------------------------------------------------------------------------

namespace {

// Reads a number stored seven bits per byte, lowest first: 0xe5 0x02 is 101 + (2 << 7) = 357.
// Unlike the type 6 distance, nothing is added per byte. On success `pos` is just past the number;
// it fails when the bytes run out or the number goes on after ten bytes.
[[nodiscard]] bool read_varint(std::string_view delta, size_t& pos, uint64_t& value) {
  value = 0;
  for (unsigned shift = 0;; shift += 7) {
    if (pos >= delta.size() || shift > 63) return false;
    unsigned c = static_cast<unsigned char>(delta[pos++]);
    value |= uint64_t{c & 0x7f} << shift;
    if (!(c & 0x80)) return true;
  }
}

}  // namespace

// The header holds the base's size and then the result's, so the first must be read to reach the
// second. A broken header yields nullopt, and read_at leaves its report to apply_delta.
std::optional<uint64_t> delta_result_size(std::string_view delta) {
  size_t pos = 0;
  uint64_t base_size = 0, result_size = 0;
  if (!read_varint(delta, pos, base_size) || !read_varint(delta, pos, result_size))
    return std::nullopt;
  return result_size;
}

// Builds the result by running the delta's instructions in order; each appends either a range of
// the base or bytes carried in the delta itself. Both declared sizes are checked before anything
// is built.
err::Result<std::string> apply_delta(std::string_view base, std::string_view delta,
                                     size_t max_size) {
  size_t pos = 0;
  uint64_t base_size = 0, result_size = 0;
  if (!read_varint(delta, pos, base_size) || !read_varint(delta, pos, result_size))
    return err::fail("has a truncated header");
  if (base_size != base.size()) return err::fail("does not fit its base's size");
  if (result_size > max_size)
    return err::fail(text::Message("describes ") + result_size + " bytes, more than the limit of " +
                     max_size);
  std::string out;
  // Reserved only as far as the inputs can vouch for; beyond that the text grows as the
  // instructions produce it.
  out.reserve(std::min<uint64_t>(result_size, base.size() + delta.size()));
  // Takes the next operand byte and puts it into `v` at `shift`; false when the delta has ended.
  auto byte = [&](uint64_t& v, unsigned shift) {
    if (pos >= delta.size()) return false;
    v |= uint64_t{static_cast<unsigned char>(delta[pos++])} << shift;
    return true;
  };
  // `out` never exceeds result_size, so the subtractions below cannot wrap.
  while (pos < delta.size()) {
    unsigned c = static_cast<unsigned char>(delta[pos++]);
    // A copy. Bits 0 to 3 tell which offset bytes follow and bits 4 to 6 which size bytes; those
    // left out are zero. The bytes 0x91 0x10 0x20 copy 32 bytes from offset 16.
    if (c & 0x80) {
      uint64_t off = 0, size = 0;
      for (unsigned i = 0; i < 4; ++i)
        if ((c & (1u << i)) && !byte(off, 8 * i)) return err::fail("is truncated");
      for (unsigned i = 0; i < 3; ++i)
        if ((c & (0x10u << i)) && !byte(size, 8 * i)) return err::fail("is truncated");
      // A copy of nothing would be useless, so the format uses size 0 for 65536 bytes.
      if (size == 0) size = 0x10000;
      // The offset has at most 32 bits and the size 24, so the sum cannot overflow.
      if (off + size > base.size()) return err::fail("copies from beyond its base");
      if (size > result_size - out.size()) return err::fail("produces more than it declares");
      out.append(base.substr(off, size));
    } else if (c != 0) {
      // An insert: the instruction byte is itself the count, 1 to 127, of literal bytes that
      // follow it.
      if (c > delta.size() - pos) return err::fail("is truncated");
      if (c > result_size - out.size()) return err::fail("produces more than it declares");
      out.append(delta.substr(pos, c));
      pos += c;
    } else {
      return err::fail("uses the reserved instruction 0");
    }
  }
  // The instructions may run out early; excess output was already refused above, so only a short
  // result is left to detect.
  if (out.size() != result_size) return err::fail("produces less than it declares");
  return out;
}

}  // namespace git
