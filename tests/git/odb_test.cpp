// The object database on hand-built packs and indexes, on damaged files, and on
// deltas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "git/odb/odb.hpp"
#include "git/odb/pack.hpp"
#include "git/refs/head.hpp"
#include "pack_bytes.hpp"
#include "support.hpp"

namespace {

using git::ObjectKind;

// A zlib stream holding `data` in one stored (uncompressed) deflate block.
std::string zstored(std::string_view data) {
  std::string out = "\x78\x01\x01";
  uint16_t len = static_cast<uint16_t>(data.size());
  out += static_cast<char>(len & 0xff);
  out += static_cast<char>(len >> 8);
  out += static_cast<char>(~len & 0xff);
  out += static_cast<char>((~len >> 8) & 0xff);
  out += data;
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>(adler >> shift);
  return out;
}

using support::pack_entry_header;
using support::put32;

git::ObjectId id_of(int n) {
  git::ObjectId id{};
  id[0] = static_cast<unsigned char>(n * 37);
  id[19] = static_cast<unsigned char>(n);
  return id;
}

// A pack under construction with its version-2 index.
struct PackBuilder {
  std::string body;
  std::vector<std::pair<git::ObjectId, uint64_t>> entries;

  uint64_t add(const git::ObjectId& id, const std::string& raw_entry) {
    uint64_t offset = 12 + body.size();
    entries.emplace_back(id, offset);
    body += raw_entry;
    return offset;
  }
  uint64_t object(const git::ObjectId& id, int type, std::string_view data) {
    return add(id, pack_entry_header(type, data.size()) + zstored(data));
  }
  uint64_t ofs_delta(const git::ObjectId& id, uint64_t base, const std::string& delta) {
    uint64_t offset = 12 + body.size();
    uint64_t distance = offset - base;
    std::string enc(1, static_cast<char>(distance & 0x7f));
    while (distance >>= 7)
      enc.insert(enc.begin(), static_cast<char>(0x80 | (--distance & 0x7f)));
    return add(id, pack_entry_header(6, delta.size()) + enc + zstored(delta));
  }
  uint64_t ref_delta(const git::ObjectId& id, const git::ObjectId& base, const std::string& delta) {
    return add(id, pack_entry_header(7, delta.size()) +
                       std::string(reinterpret_cast<const char*>(base.data()), 20) +
                       zstored(delta));
  }
  std::string pack() const {
    std::string out = "PACK";
    put32(out, 2);
    put32(out, static_cast<uint32_t>(entries.size()));
    return out + body + std::string(20, '\0');
  }
  // `large` lists offsets to store in the 64-bit table.
  std::string idx(const std::vector<uint64_t>& large = {}) const {
    auto sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    std::string out = "\377tOc";
    put32(out, 2);
    for (int b = 0; b < 256; ++b)
      put32(out,
            static_cast<uint32_t>(std::count_if(sorted.begin(), sorted.end(),
                                                [&](const auto& e) { return e.first[0] <= b; })));
    for (const auto& e : sorted)
      out.append(reinterpret_cast<const char*>(e.first.data()), 20);
    for (size_t i = 0; i < sorted.size(); ++i)
      put32(out, 0);
    std::string table;
    uint32_t n_large = 0;
    for (const auto& e : sorted) {
      if (std::find(large.begin(), large.end(), e.second) != large.end()) {
        put32(out, 0x80000000u | n_large++);
        put32(table, static_cast<uint32_t>(e.second >> 32));
        put32(table, static_cast<uint32_t>(e.second));
      } else {
        put32(out, static_cast<uint32_t>(e.second));
      }
    }
    return out + table + std::string(40, '\0');
  }
};

// A delta: base size, result size, then instructions.
std::string delta(uint64_t base_size, uint64_t result_size, const std::string& ops) {
  std::string out;
  for (uint64_t v : {base_size, result_size}) {
    do {
      unsigned char c = v & 0x7f;
      v >>= 7;
      out += static_cast<char>(c | (v ? 0x80 : 0));
    } while (v);
  }
  return out + ops;
}

struct Opened {
  std::string pack_bytes, idx_bytes;
  git::Pack pack;
};

Opened open_pack(const PackBuilder& b, size_t window = fs::FileWindow::DEFAULT_WINDOW) {
  Opened o{b.pack(), b.idx(), {}};
  auto index = git::PackIndex::parse(o.idx_bytes, "test.idx", window);
  EXPECT_TRUE(index.has_value()) << index.error().message().str();
  auto pack = git::Pack::parse(o.pack_bytes, std::move(*index), "test.pack", window);
  EXPECT_TRUE(pack.has_value()) << pack.error().message().str();
  o.pack = std::move(*pack);
  return o;
}

TEST(Deltas, ApplyAndRejectMalformedOnes) {
  std::string base = "hello world";
  auto ok = git::apply_delta(base, delta(11, 8, std::string("\x91\x06\x05", 3) + "\x03!!!"), 100);
  ASSERT_TRUE(ok.has_value()) << ok.error().message().str();
  EXPECT_EQ(*ok, "world!!!");
  struct {
    std::string delta;
    const char* message;
  } bad[] = {
      {delta(10, 5,
             "\x05"
             "hello"),
       "does not fit its base's size"},
      {delta(11, 5, std::string("\x91\x08\x05", 3)), "copies from beyond its base"},
      {delta(11, 5, std::string("\x91\x06", 2)), "is truncated"},
      // A copy without size bytes copies 0x10000 bytes, far beyond this base.
      {delta(11, 5, std::string("\x80", 1)), "copies from beyond its base"},
      {delta(11, 5, std::string("\x00", 1)), "uses the reserved instruction 0"},
      {delta(11, 5,
             "\x03"
             "abc"),
       "produces less than it declares"},
      {delta(11, 2,
             "\x03"
             "abc"),
       "produces more than it declares"},
      {delta(11, 5,
             "\x09"
             "abc"),
       "is truncated"},
      {delta(11, uint64_t{1} << 40,
             "\x03"
             "abc"),
       "describes 1099511627776 bytes, more than the limit of 100"},
      {"\x80\x80", "has a truncated header"},
  };
  for (const auto& c : bad) {
    auto r = git::apply_delta(base, c.delta, 100);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message().str(), c.message);
  }
}

// Packs and indexes are read through windows of positioned reads; these sizes put window edges
// inside entry headers, ids and zlib streams.
constexpr size_t OBJECT_WINDOWS[] = {1, 5, 64, 4096};

TEST(Packs, ReadObjectsThroughOffsetAndRefDeltas) {
  PackBuilder b;
  uint64_t blob = b.object(id_of(1), 3, "hello world");
  uint64_t ofs =
      b.ofs_delta(id_of(2), blob, delta(11, 8, std::string("\x91\x06\x05", 3) + "\x03!!!"));
  b.ref_delta(id_of(3), id_of(2), delta(8, 4, std::string("\x90\x04", 2)));
  (void)ofs;
  // A stream much longer than a window.
  std::string large;
  for (int i = 0; i < 3000; ++i)
    large += std::to_string(i * 7919 % 10007) + ",";
  uint64_t large_at = b.object(id_of(4), 3, large);
  for (size_t window : OBJECT_WINDOWS) {
    SCOPED_TRACE("window " + std::to_string(window));
    Opened o = open_pack(b, window);
    err::Budget budget(git::INFLATED_TOTAL);
    auto large_object = o.pack.read_at(large_at, 1 << 20, budget);
    ASSERT_TRUE(large_object.has_value()) << large_object.error().message().str();
    EXPECT_EQ(large_object->data, large);
    auto offset = o.pack.index().find(id_of(3));
    ASSERT_TRUE(offset.has_value() && offset->has_value());
    auto kind = o.pack.kind_at(**offset);
    ASSERT_TRUE(kind.has_value()) << kind.error().message().str();
    EXPECT_EQ(*kind, ObjectKind::Blob);
    auto object = o.pack.read_at(**offset, 1000, budget);
    ASSERT_TRUE(object.has_value()) << object.error().message().str();
    EXPECT_EQ(object->data, "worl");
    auto absent = o.pack.index().find(id_of(9));
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(absent->has_value());
  }
}

TEST(Packs, DamagedEntriesGiveErrors) {
  PackBuilder b;
  b.object(id_of(1), 3, "hello world");
  uint64_t self = b.ref_delta(id_of(2), id_of(2), delta(1, 1, "\x01x"));
  uint64_t loop_a = b.ref_delta(id_of(3), id_of(4), delta(1, 1, "\x01x"));
  b.ref_delta(id_of(4), id_of(3), delta(1, 1, "\x01x"));
  uint64_t huge = b.add(id_of(5), pack_entry_header(4, uint64_t{1} << 40) + zstored("x"));
  uint64_t truncated =
      b.add(id_of(6), pack_entry_header(3, 11) + zstored("hello world").substr(0, 9));
  uint64_t bad_copy = b.ofs_delta(id_of(7), 12, delta(11, 5, std::string("\x91\x08\x05", 3)));
  uint64_t missing_base = b.ref_delta(id_of(8), id_of(99), delta(1, 1, "\x01x"));
  uint64_t bad_type = b.add(id_of(10), pack_entry_header(5, 1) + zstored("x"));
  uint64_t oversized = b.add(id_of(11), std::string(12, '\xff') + zstored("x"));
  for (size_t window : OBJECT_WINDOWS) {
    SCOPED_TRACE("window " + std::to_string(window));
    Opened o = open_pack(b, window);
    err::Budget budget(git::INFLATED_TOTAL);
    auto error_of = [&](auto result) {
      return result.has_value() ? std::string("(no error)") : result.error().message().str();
    };
    const std::string prefix = "Pack test.pack is corrupt: ";
    EXPECT_EQ(error_of(o.pack.kind_at(self)),
              prefix + "the entry at offset " + std::to_string(self) + " is its own delta base");
    EXPECT_EQ(error_of(o.pack.kind_at(loop_a)), prefix + "a delta chain is longer than 10000");
    EXPECT_EQ(error_of(o.pack.read_at(loop_a, 100, budget)),
              prefix + "a delta chain is longer than 10000");
    EXPECT_EQ(error_of(o.pack.read_at(huge, git::MAX_OBJECT_SIZE, budget)),
              prefix + "an entry of 1099511627776 bytes exceeds the limit of 67108864");
    EXPECT_NE(
        error_of(o.pack.read_at(truncated, 100, budget)).find("Corrupt zlib stream in test.pack"),
        std::string::npos);
    EXPECT_NE(error_of(o.pack.read_at(bad_copy, 100, budget)).find("copies from beyond its base"),
              std::string::npos);
    EXPECT_NE(error_of(o.pack.kind_at(missing_base)).find("is not in the pack"), std::string::npos);
    EXPECT_NE(error_of(o.pack.kind_at(bad_type)).find("has invalid type 5"), std::string::npos);
    EXPECT_NE(error_of(o.pack.kind_at(oversized)).find("oversized size field"), std::string::npos);
    EXPECT_NE(error_of(o.pack.kind_at(o.pack_bytes.size())).find("lies outside the pack"),
              std::string::npos);
    // An offset delta may only point backwards, to an entry after the header.
    PackBuilder c;
    c.add(id_of(1), pack_entry_header(6, 3) + "\x7f" + zstored("abc"));
    Opened oc = open_pack(c, window);
    EXPECT_NE(error_of(oc.pack.kind_at(12)).find("delta base outside the pack"), std::string::npos);
  }
}

// An index read against another pack with the same object count would name wrong objects;
// the pack's checksum recorded in the index must match the pack's own trailer.
TEST(Packs, PackThatDoesNotMatchItsIndexIsRefused) {
  PackBuilder b;
  b.object(id_of(1), 3, "hello world");
  std::string idx_bytes = b.idx();
  std::string pack_bytes = b.pack();
  pack_bytes.back() = '\x01';
  auto index = git::PackIndex::parse(idx_bytes, "test.idx");
  ASSERT_TRUE(index.has_value()) << index.error().message().str();
  auto pack = git::Pack::parse(pack_bytes, std::move(*index), "test.pack");
  ASSERT_FALSE(pack.has_value());
  EXPECT_EQ(pack.error().message().str(), "Pack test.pack does not match its index test.idx");
}

TEST(PackIndexes, LargeOffsetsAndDamagedIndexes) {
  PackBuilder b;
  b.object(id_of(1), 3, "a");
  b.entries.emplace_back(id_of(2), uint64_t{5} << 32);
  std::string idx = b.idx({uint64_t{5} << 32});
  auto index = git::PackIndex::parse(idx, "big.idx");
  ASSERT_TRUE(index.has_value()) << index.error().message().str();
  auto found = index->find(id_of(2));
  ASSERT_TRUE(found.has_value() && found->has_value());
  EXPECT_EQ(**found, uint64_t{5} << 32);

  std::string dangling = b.idx();  // both offsets small; now point the second at a missing slot
  size_t offsets_at = 8 + 1024 + 2 * 24;
  size_t second = std::memcmp(id_of(1).data(), id_of(2).data(), 20) < 0 ? 1 : 0;
  dangling[offsets_at + 4 * second] = '\x80';
  auto bad = git::PackIndex::parse(dangling, "bad.idx");
  ASSERT_TRUE(bad.has_value());
  auto lookup = bad->find(id_of(2));
  ASSERT_FALSE(lookup.has_value());
  EXPECT_EQ(lookup.error().message().str(),
            "Pack index bad.idx is corrupt: a large offset is out of range");

  std::string good = b.idx();
  std::string decreasing = good;
  decreasing[8 + 4 * 200 + 3] = '\x09';
  struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {good.substr(0, good.size() - 1),
       "Pack index x.idx is corrupt: its size does not match its 2 objects"},
      {good.substr(0, 500), "Pack index x.idx is corrupt: too short"},
      {good.substr(0, 4) + std::string("\0\0\0\3", 4) + good.substr(8),
       "Pack index x.idx has version 3, which is not supported"},
      {std::string(2000, '\0'), "Pack index x.idx has version 1, which is not supported"},
      {decreasing, "Pack index x.idx is corrupt: the fan-out table decreases"},
  };
  for (const auto& c : cases) {
    auto r = git::PackIndex::parse(c.bytes, "x.idx");
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message().str(), c.message);
  }
}

TEST(LooseObjects, HeadersFollowGitRules) {
  auto h = git::parse_loose_header(std::string("commit 123\0rest", 15));
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->kind, ObjectKind::Commit);
  EXPECT_EQ(h->size, 123u);
  EXPECT_EQ(h->length, 11u);
  EXPECT_TRUE(git::parse_loose_header(std::string("blob 0\0", 7)));
  for (std::string bad :
       {std::string("blob 010\0", 9), std::string("blob \0", 6), std::string("blob 12"),
        std::string("blub 1\0", 7), std::string("blob 99999999999999999999999\0", 29),
        std::string("blob -1\0", 8)})
    EXPECT_FALSE(git::parse_loose_header(bad)) << bad;
}

TEST(Alternates, ParseLinesAsGitDoes) {
  auto entries = git::parse_alternates(
      "# "
      "comment\n\n/abs/objects\nrel/"
      "objects\r\n\"quoted\\tpath\\101\"\n\"broken\\q\"\nlast");
  std::vector<std::string> expected{"/abs/objects", "rel/objects\r", "quoted\tpathA",
                                    "\"broken\\q\"", "last"};
  EXPECT_EQ(entries, expected);
}

// ---- damaged repositories
// ------------------------------------------------------------------

struct Repo {
  support::GitSandbox sb;
  std::string path;
  std::string gd;
  Repo() : path(sb.make_repo("repo")), gd(path + "/.git") {}
  std::string rev(const std::string& what) {
    return support::chomp(sb.git(path, {"rev-parse", what}));
  }
  std::string loose(const std::string& hex) {
    return gd + "/objects/" + hex.substr(0, 2) + "/" + hex.substr(2);
  }
  std::string resolve_error() {
    auto id = git::resolve_head(gd, gd, {});
    return id.has_value() ? "(resolved to " + git::to_hex(*id) + ")" : id.error().message().str();
  }
};

TEST(DamagedRepositories, TruncatedIndexFails) {
  Repo r;
  r.sb.git(r.path, {"gc", "-q"});
  for (const auto& e : std::filesystem::directory_iterator(r.gd + "/objects/pack"))
    if (e.path().extension() == ".idx") {
      std::string bytes = support::read_file(e.path());
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
      support::write_file(e.path(), bytes.substr(0, bytes.size() - 20));
    }
  EXPECT_NE(r.resolve_error().find("is corrupt: its size does not match"), std::string::npos)
      << r.resolve_error();
}

TEST(DamagedRepositories, BadZlibStreamFails) {
  Repo r;
  std::string path = r.loose(r.rev("HEAD"));
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  support::write_file(path, "\x78\x01garbage that is not deflate");
  EXPECT_EQ(r.resolve_error().rfind(std::string("Corrupt zlib stream in ") + path, 0), 0u)
      << r.resolve_error();
}

// Peeling reads only the header lines of a tag: neither its declared size nor damage after
// its first lines matters, and a tag that leads back to itself ends the walk at once.
TEST(DamagedRepositories, PeelingReadsOnlyTagHeaders) {
  Repo r;
  std::string commit = r.rev("HEAD");
  auto plant = [&](const std::string& hex, const std::string& stream) {
    std::filesystem::create_directories(r.gd + "/objects/" + hex.substr(0, 2));
    support::write_file(r.loose(hex), stream);
    return hex;
  };
  auto tag_text = [](const std::string& target, const std::string& kind) {
    return "object " + target + "\ntype " + kind + "\ntag t\n\n" + std::string(2000, 'm');
  };
  std::string huge = plant(
      "00000000000000000000000000000000000000aa",
      zstored(std::string("tag 99999999999\0", 16) + tag_text(commit, "commit").substr(0, 300)));
  std::string damaged = zstored("tag 2071" + std::string(1, '\0') + tag_text(commit, "commit"));
  damaged.back() ^= 1;  // a wrong checksum at the very end
  plant("00000000000000000000000000000000000000bb", damaged);
  std::string a = "00000000000000000000000000000000000000c1";
  std::string b = "00000000000000000000000000000000000000c2";
  plant(a, zstored("tag 2071" + std::string(1, '\0') + tag_text(b, "tag")));
  plant(b, zstored("tag 2071" + std::string(1, '\0') + tag_text(a, "tag")));
  struct {
    std::string head;
    std::string result;
  } cases[] = {
      {huge, "(resolved to " + commit + ")"},
      {"00000000000000000000000000000000000000bb", "(resolved to " + commit + ")"},
      {a, "Aborting due to a cycle of tags through tag " + a},
      {"00000000000000000000000000000000000000dd", ""},
  };
  plant("00000000000000000000000000000000000000dd",
        zstored(std::string("tag 99999999999\0object ", 24)));
  cases[3].result = "Loose object " + r.loose(cases[3].head) + " is corrupt: truncated";
  for (const auto& c : cases) {
    support::write_file(r.gd + "/HEAD", c.head + "\n");
    EXPECT_EQ(r.resolve_error(), c.result) << c.head;
  }
}

// Every byte an object database inflates or builds from deltas comes out of one allowance; a
// read that would overdraw it fails before doing the work.
TEST(Packs, ReadsStopWhenTheInflateAllowanceRunsOut) {
  PackBuilder b;
  std::string big(1000, 'x');
  uint64_t base = b.object(id_of(1), 4, big);
  const std::string copy_all("\xb0\xe8\x03", 3);  // copy 1000 bytes from offset 0
  const std::string twice = delta(1000, 2000, copy_all + copy_all);
  uint64_t d1 = b.ofs_delta(id_of(2), base, twice);
  const uint64_t whole = 1000 + twice.size() + 2000;
  Opened o = open_pack(b);
  struct {
    uint64_t allowance;
    uint64_t offset;
    bool ok;
  } cases[] = {
      {1000, base, true},
      {999, base, false},
      {whole, d1, true},
      {whole - 1, d1, false},
  };
  for (const auto& c : cases) {
    const err::Bound allowance{"inflate", c.allowance, "bytes of objects in one run"};
    err::Budget budget(allowance);
    auto object = o.pack.read_at(c.offset, git::MAX_OBJECT_SIZE, budget);
    if (c.ok) {
      ASSERT_TRUE(object.has_value()) << object.error().message().str();
      EXPECT_EQ(budget.left(), 0u) << c.allowance;
    } else {
      ASSERT_FALSE(object.has_value()) << c.allowance;
      EXPECT_EQ(object.error().message().str(), "Refusing to inflate more than " +
                                                    std::to_string(c.allowance) +
                                                    " bytes of objects in one run");
    }
  }
  // A prefix of an object stored whole costs only the prefix.
  const err::Bound ten{"inflate", 10, "bytes of objects in one run"};
  err::Budget budget(ten);
  auto prefix = o.pack.read_prefix_at(base, 10, git::MAX_OBJECT_SIZE, budget);
  ASSERT_TRUE(prefix.has_value()) << prefix.error().message().str();
  EXPECT_EQ(prefix->data, std::string(10, 'x'));
  EXPECT_EQ(prefix->kind, ObjectKind::Tag);
}

TEST(DamagedRepositories, TagWithWrongDeclaredKindOrMissingTargetFails) {
  Repo r;
  std::string tree = r.rev("HEAD^{tree}");
  auto write_tag = [&](const std::string& target, const char* type) {
    std::string tag = std::string("object ") + target + "\ntype " + type + "\ntag x\n\nmsg\n";
    std::string hex = support::chomp(
        r.sb.git(r.path, {"hash-object", "-t", "tag", "-w", "--literally", "--stdin"}));
    (void)hex;
    support::write_file(r.path + "/tag.txt", tag);
    return support::chomp(
        r.sb.git(r.path, {"hash-object", "-t", "tag", "-w", "--literally", "tag.txt"}));
  };
  support::write_file(r.gd + "/HEAD", write_tag(tree, "commit") + "\n");
  EXPECT_EQ(r.resolve_error(), std::string("Object named ") + tree +
                                   " was supposed to be of kind commit, but was kind tree.");
  std::string missing = "1111111111111111111111111111111111111111";
  support::write_file(r.gd + "/HEAD", write_tag(missing, "commit") + "\n");
  EXPECT_EQ(r.resolve_error(), std::string("An object with id ") + missing + " could not be found");
}

// A chain of `length` annotated tags written as loose objects, the last one tagging HEAD's
// commit; returns the id of the first. The ids are made up (the reader does not hash what it
// reads), so that a long chain costs no git process per tag.
std::string tag_chain(Repo& r, int length) {
  std::string target = r.rev("HEAD");
  std::string kind = "commit";
  std::filesystem::create_directories(r.gd + "/objects/fe");
  for (int i = length; i > 0; --i) {
    // Built by appending, which GCC 12's -Wrestrict does not misjudge.
    std::string number = std::to_string(i);
    std::string id = "fe";
    id.append(38 - number.size(), '0').append(number);
    std::string data = "object ";
    data.append(target).append("\ntype ").append(kind).append("\ntag t").append(number);
    data.append("\n\nchain\n");
    std::string object = "tag ";
    object.append(std::to_string(data.size())).append(1, '\0').append(data);
    support::write_file(r.loose(id), zstored(object));
    target = id;
    kind = "tag";
  }
  return target;
}

TEST(DamagedRepositories, TagChainsArePeeledUpToTheirBound) {
  struct {
    int length;
    const char* error;  // empty when HEAD peels to the commit
  } cases[] = {{1000, ""}, {1001, "Refusing to peel more than 1000 nested tags"}};
  for (const auto& c : cases) {
    Repo r;
    std::string commit = r.rev("HEAD");
    support::write_file(r.gd + "/HEAD", tag_chain(r, c.length) + "\n");
    EXPECT_EQ(r.resolve_error(), *c.error ? c.error : "(resolved to " + commit + ")") << c.length;
  }
}

// Alternates are followed as deep as git follows them, and a loop ends the search. HEAD's
// commit is moved into the last objects directory of the chain.
TEST(DamagedRepositories, AlternatesEndWhereGitStops) {
  struct {
    const char* name;
    int chain;   // objects directories chained one behind the other
    bool loop;   // the last one names the repository's own objects directory again
    bool found;  // whether git finds the commit
  } cases[] = {{"at_the_nesting_bound", 6, false, true},
               {"one_beyond_the_nesting_bound", 7, false, false},
               {"loop_back_to_the_repository", 1, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repo r;
    support::TempDir others;
    std::string commit = r.rev("HEAD");
    std::string from = r.gd + "/objects";
    for (int i = 1; i <= c.chain; ++i) {
      std::string dir = others / std::to_string(i);
      dir += "/objects";
      std::filesystem::create_directories(dir + "/info");
      support::write_file(from + "/info/alternates", dir + "\n");
      from = dir;
    }
    if (c.loop) {
      support::write_file(from + "/info/alternates", r.gd + "/objects\n");
      std::filesystem::remove(r.loose(commit));
    } else {
      std::filesystem::create_directories(from + "/" + commit.substr(0, 2));
      std::filesystem::rename(r.loose(commit),
                              from + "/" + commit.substr(0, 2) + "/" + commit.substr(2));
    }
    auto git = r.sb.try_git(r.path, {"rev-parse", "--verify", "-q", "HEAD^{}"});
    ASSERT_EQ(git.status == 0, c.found);
    if (c.found) {
      EXPECT_EQ(r.resolve_error(), "(resolved to " + support::chomp(git.out) + ")");
    } else {
      EXPECT_EQ(r.resolve_error(),
                "Object " + commit + " as referred to by refs/heads/main could not be found");
    }
  }
}

// The lines of an alternates file, split as git splits them: HEAD's commit lies only in the
// alternate objects directory (written "@A@"), so git finds it exactly when it reads the
// entry; the reader must find it in the same rows. No entry the reader takes is empty.
TEST(Alternates, FilesReadAsGitReadsThem) {
  const std::string rows[] = {
      "@A@\n",
      "\n\n@A@\n",
      "\"\"\n@A@\n",                  // an empty quoted entry
      "\"\"",                         // nothing but one
      "\"@A@\"\n",                    // quoted
      "\"@A@\"x\n",                   // the byte after the closing quote is passed over ...
      "\"\"x@A@\n",                   // ... and the rest of the line is an entry of its own
      "\"\"/@A@\n",                   // so here the path lost its leading slash
      "\"\"#@A@\n",                   // and this is a comment
      "\"x\n@A@\n",                   // a quote never closed: the line is a path as written
      "\"@A@\n\"\n",                  // a quoted entry over two lines holds the line feed
      "@A@\r\n",                      // the carriage return belongs to the path
      " @A@\n",                       // so does a leading blank
      "# comment\n@A@",               // no final line feed
      std::string("@A@\0junk\n", 9),  // the text ends at the first NUL ...
      std::string("\0\n@A@\n", 6),    // ... even before the entry
  };
  for (const std::string& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row));
    Repo r;
    support::TempDir other;
    std::string commit = r.rev("HEAD");
    std::string objects = other / "objects";
    std::filesystem::create_directories(objects + "/" + commit.substr(0, 2));
    std::filesystem::rename(r.loose(commit),
                            objects + "/" + commit.substr(0, 2) + "/" + commit.substr(2));
    std::string text = row;
    for (size_t at; (at = text.find("@A@")) != std::string::npos;)
      text.replace(at, 3, objects);
    support::write_file(r.gd + "/objects/info/alternates", text);

    for (const std::string& entry : git::parse_alternates(text))
      EXPECT_FALSE(entry.empty());
    auto git = r.sb.try_git(r.path, {"rev-parse", "--verify", "-q", "HEAD^{}"});
    EXPECT_EQ(r.resolve_error(),
              git.status == 0
                  ? "(resolved to " + support::chomp(git.out) + ")"
                  : "Object " + commit + " as referred to by refs/heads/main could not be found");
  }
}

}  // namespace

// Alternates are bounded in all: 10,000 entries resolved and 4 MiB of alternates files read,
// at every depth together. Within the bounds the reader finds what git finds (HEAD's commit
// lies only in the last directory listed); past them it refuses with one line.
TEST(Alternates, ManyEntriesAsGitFindsThemAndPastTheBoundsRefused) {
  struct {
    const char* name;
    int distinct;         // existing directories listed, the commit in the last
    int repeats;          // the last one listed this many times more
    size_t comment;       // bytes of comment before the entries
    const char* refusal;  // empty when the reader must agree with git
  } cases[] = {
      {"3,000 directories", 3000, 0, 0, ""},
      {"10,000 entries", 2, 9998, 0, ""},
      {"10,001 entries", 2, 9999, 0,
       "Refusing to resolve more than 10000 alternate object directories"},
      {"4 MiB of file", 1, 0, (size_t{4} << 20) - 200, ""},
      {"4 MiB and a byte", 1, 0, size_t{4} << 20,
       "Refusing to read more than 4194304 bytes of alternates files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repo r;
    support::TempDir others;
    std::string commit = r.rev("HEAD");
    std::string text = c.comment > 0 ? "#" + std::string(c.comment - 2, 'x') + "\n" : "";
    std::string last;
    for (int i = 0; i < c.distinct; ++i) {
      last = others / std::to_string(i);
      std::filesystem::create_directories(last);
      text += last + "\n";
    }
    for (int i = 0; i < c.repeats; ++i)
      text += last + "\n";
    std::filesystem::create_directories(last + "/" + commit.substr(0, 2));
    std::filesystem::rename(r.loose(commit),
                            last + "/" + commit.substr(0, 2) + "/" + commit.substr(2));
    support::write_file(r.gd + "/objects/info/alternates", text);
    auto git = r.sb.try_git(r.path, {"rev-parse", "--verify", "-q", "HEAD^{}"});
    ASSERT_EQ(git.status, 0);
    EXPECT_EQ(r.resolve_error(), *c.refusal ? std::string(c.refusal)
                                            : "(resolved to " + support::chomp(git.out) + ")");
  }
}

// Every pack of a repository never repacked is searched, as git searches them: the commit lies
// in the last of 3,000 packs (copies of one pack, linked under other names), and a lookup that
// finds it in an earlier one keeps only that pack open.
TEST(Packs, ThousandsOfPacksAsGitFindsThem) {
  Repo r;
  std::string commit = r.rev("HEAD");
  // A pack holding only a blob, written by git.
  support::write_file(r.path + "/blob.txt", "a blob of its own\n");
  std::string blob = support::chomp(r.sb.git(r.path, {"hash-object", "-w", "blob.txt"}));
  support::TempDir scratch;
  std::string base = scratch / "p";
  support::RunOptions options;
  options.cwd = r.path;
  options.input = blob + "\n";
  auto made = support::run({"git", "pack-objects", base}, r.sb.env(), options);
  ASSERT_EQ(made.status, 0) << made.err;
  std::string sum = support::chomp(made.out);
  const std::string pack_dir = r.gd + "/objects/pack/";
  std::filesystem::create_directories(pack_dir);
  for (int i = 0; i < 3000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "pack-%040d", i);
    std::filesystem::create_hard_link(base + "-" + sum + ".idx", pack_dir + name + ".idx");
    std::filesystem::create_hard_link(base + "-" + sum + ".pack", pack_dir + name + ".pack");
  }
  // The commit in a pack of its own, named to sort last.
  options.input = commit + "\n";
  made = support::run({"git", "pack-objects", base + "c"}, r.sb.env(), options);
  ASSERT_EQ(made.status, 0) << made.err;
  std::string csum = support::chomp(made.out);
  std::filesystem::rename(base + "c-" + csum + ".idx", pack_dir + "pack-ffff.idx");
  std::filesystem::rename(base + "c-" + csum + ".pack", pack_dir + "pack-ffff.pack");
  std::filesystem::remove(r.loose(commit));
  auto git = r.sb.try_git(r.path, {"rev-parse", "--verify", "-q", "HEAD^{}"});
  ASSERT_EQ(git.status, 0);
  EXPECT_EQ(r.resolve_error(), "(resolved to " + support::chomp(git.out) + ")");
}
