// The reftable reader: tables laid out by a small writer in this file (every block shape the
// format allows, and damaged ones), the tables Git wrote for the committed fixtures, and the
// stack and worktree rules of the store against what Git answered.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "git/refs/refs.hpp"
#include "git/refs/reftable.hpp"
#include "git/refs/reftable_store.hpp"
#include "reftable_fixtures.hpp"
#include "reftable_writer.hpp"
#include "support.hpp"

namespace {

using git::reftable::RefRecord;
using git::reftable::ValueType;
using test_reftable::be;
using test_reftable::oid;
using test_reftable::ref;
using test_reftable::Shape;
using test_reftable::TableWriter;
using test_reftable::varint;

// A sorted set of refs of every value type, with shared prefixes of varying length.
std::vector<RefRecord> sample_refs(int count) {
  std::map<std::string, RefRecord> sorted;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "refs/%s/%c%04d", i % 3 ? "heads" : "tags", 'a' + i % 5, i);
    ValueType type = static_cast<ValueType>(i % 4);
    sorted[name] = ref(name, type, static_cast<unsigned char>(i % 250 + 1),
                       type == ValueType::Symbolic ? "refs/heads/target" : "");
  }
  sorted["HEAD"] = ref("HEAD", ValueType::Symbolic, 1, "refs/heads/main");
  std::vector<RefRecord> out;
  for (auto& [_, r] : sorted)
    out.push_back(std::move(r));
  return out;
}

// The table reads `bytes` as long as it lives.
err::Result<git::reftable::Table> open_table(const std::string& bytes) {
  return git::reftable::Table::open(std::make_unique<git::reftable::BytesSource>(bytes), "t.ref");
}

void expect_same(const RefRecord& want, const RefRecord& got) {
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.type, want.type) << want.name;
  EXPECT_EQ(got.update_index, want.update_index) << want.name;
  if (want.type == ValueType::Id || want.type == ValueType::IdPeeled) {
    EXPECT_EQ(got.id, want.id);
  }
  if (want.type == ValueType::IdPeeled) {
    EXPECT_EQ(got.peeled, want.peeled);
  }
  if (want.type == ValueType::Symbolic) {
    EXPECT_EQ(got.target, want.target);
  }
}

// ---- lookups in every shape

struct ShapeCase {
  const char* label;
  Shape shape;
  int refs;
};

TEST(ReftableTable, FindsEveryRecordAndNothingElseInEveryBlockShape) {
  const ShapeCase cases[] = {
      {"one aligned block, no index", {4096, 0, 16, false}, 40},
      {"aligned blocks with an index", {256, 0, 16, true}, 200},
      {"aligned blocks without an index", {256, 0, 3, false}, 60},
      {"unaligned blocks with an index", {0, 200, 5, true}, 200},
      {"unaligned, a restart at every record", {0, 300, 1, true}, 100},
      {"multi-level index", {256, 0, 4, true, 3}, 300},
      {"unaligned multi-level index", {0, 150, 2, true, 2}, 120},
      {"log and object sections after the refs", {256, 0, 16, false, 0, true}, 30},
      {"indexed, log and object sections", {256, 0, 16, true, 0, true}, 150},
      {"version 2, SHA-1", {512, 0, 16, true, 0, false, 2, "sha1"}, 80},
      {"a single record", {0, 100, 16, true}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto records = sample_refs(c.refs);
    std::string bytes = TableWriter(c.shape).write(records);
    auto table = open_table(bytes);
    ASSERT_TRUE(table.has_value()) << table.error().message().str();
    EXPECT_EQ(table->block_size(), c.shape.block_size);
    for (const auto& want : records) {
      auto got = table->find(want.name);
      ASSERT_TRUE(got.has_value()) << got.error().message().str();
      ASSERT_TRUE(got->has_value()) << want.name;
      expect_same(want, **got);
    }
    for (const char* absent : {"", "A", "HEAD0", "refs/heads/a00000", "refs/heads/b0001x",
                               "refs/tags", "refs/zzz", "\xff"}) {
      auto got = table->find(absent);
      ASSERT_TRUE(got.has_value()) << got.error().message().str();
      EXPECT_FALSE(got->has_value()) << absent;
    }
  }
}

TEST(ReftableTable, EmptyTableHasNoRefs) {
  for (uint32_t block_size : {0u, 4096u}) {
    Shape shape;
    shape.block_size = block_size;
    auto table = open_table(TableWriter(shape).write({}));
    ASSERT_TRUE(table.has_value()) << table.error().message().str();
    auto got = table->find("HEAD");
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
  }
}

// ---- damaged tables

// Flips or replaces bytes of a good table; `at` counts from the end when negative.
std::string patched(std::string bytes, long at, const std::string& with) {
  size_t pos = at < 0 ? bytes.size() - static_cast<size_t>(-at) : static_cast<size_t>(at);
  bytes.replace(pos, with.size(), with);
  return bytes;
}

// Rewrites the footer's CRC-32 so that a change to the footer is seen by its own check.
std::string recrc(std::string bytes, size_t footer_size = 68) {
  size_t f = bytes.size() - footer_size;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + f), footer_size - 4);
  return patched(std::move(bytes), -4, be(crc, 4));
}

TEST(ReftableTable, DamagedTablesAreRefusedNamingTheFile) {
  Shape aligned;
  aligned.block_size = 256;
  aligned.restart_interval = 4;
  const std::string good = TableWriter(aligned).write(sample_refs(100));
  const std::string single = TableWriter(Shape{4096, 0, 16, false}).write(sample_refs(3));
  Shape v2 = aligned;
  v2.version = 2;
  v2.hash_id = "s256";
  Shape v2_unknown = v2;
  v2_unknown.hash_id = "md5!";
  // The first record of the single-block table starts right after the 4-byte block header.
  const size_t first_record = 24 + 4;
  struct {
    const char* label;
    std::string bytes;
    std::string message;  // at open when `lookup` is empty, else at the lookup of `lookup`
    const char* lookup;
  } cases[] = {
      {"empty file", "",
       "Reftable t.ref is malformed: it does not start with the reftable signature", ""},
      {"not a reftable", "PACK" + good.substr(4),
       "Reftable t.ref is malformed: it does not start with the reftable signature", ""},
      {"unknown version", patched(good, 4, "\x03"),
       "Reftable t.ref is malformed: version 3 is unknown", ""},
      {"too short", good.substr(0, 80),
       "Reftable t.ref is malformed: its 80 bytes cannot hold a header and a footer", ""},
      {"SHA-256", TableWriter(v2).write(sample_refs(3)),
       "The object format 'sha256' is not supported", ""},
      {"unknown hash", TableWriter(v2_unknown).write(sample_refs(3)),
       "Reftable t.ref is malformed: its hash id is unknown", ""},
      {"footer CRC-32", patched(good, -1, std::string(1, good.back() ^ 1)),
       "Reftable t.ref is malformed: the footer's CRC-32 does not match", ""},
      {"footer differs from the header", recrc(patched(good, -68 + 8, "\x07")),
       "Reftable t.ref is malformed: the footer does not repeat the header", ""},
      {"index position past the end", recrc(patched(good, -68 + 24, be(1u << 30, 8))),
       "Reftable t.ref is malformed: the ref index position 1073741824 lies outside the table", ""},
      {"block length past the end", patched(single, 25, be(0xffffff, 3)),
       "Reftable t.ref is malformed: the block at 0 has a length of 16777215, which does not fit",
       "HEAD"},
      {"prefix longer than the previous name", patched(single, first_record, "\x05"),
       "Reftable t.ref is malformed: the first record of the block at 0 is malformed", "HEAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto table = open_table(c.bytes);
    if (!*c.lookup) {
      ASSERT_FALSE(table.has_value());
      EXPECT_EQ(table.error().message().str(), c.message);
      continue;
    }
    ASSERT_TRUE(table.has_value()) << table.error().message().str();
    auto got = table->find(c.lookup);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message().str(), c.message);
  }
}

// The single-block table's record for "HEAD" (a symbolic ref) with its value type changed to
// a reserved one is found and refused; the restart table claiming no entries is refused.
TEST(ReftableTable, ReservedValueTypesAndEmptyRestartTablesAreRefused) {
  Shape one{4096, 0, 16, false};
  std::vector<RefRecord> records{ref("HEAD", ValueType::Symbolic, 1, "refs/heads/main")};
  std::string bytes = TableWriter(one).write(records);
  // varint(0) prefix, then (4 << 3 | 3) for "HEAD" as a symbolic ref.
  const size_t at = 24 + 4 + 1;
  ASSERT_EQ(bytes[at], static_cast<char>(4 << 3 | 3));
  for (unsigned type = 4; type < 8; ++type) {
    std::string reserved = patched(bytes, at, std::string(1, static_cast<char>(4 << 3 | type)));
    auto table = open_table(reserved);
    ASSERT_TRUE(table.has_value());
    auto got = table->find("HEAD");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message().str(),
              "Reftable t.ref is malformed: in the block at 0, the record of HEAD has a malformed "
              "value");
  }
  // The block's last two bytes count its restart points.
  size_t block_length = static_cast<unsigned char>(bytes[25]) << 16 |
                        static_cast<unsigned char>(bytes[26]) << 8 |
                        static_cast<unsigned char>(bytes[27]);
  std::string no_restarts =
      patched(bytes, static_cast<long>(block_length - 2), std::string(2, '\0'));
  auto table = open_table(no_restarts);
  ASSERT_TRUE(table.has_value());
  auto got = table->find("HEAD");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message().str(),
            "Reftable t.ref is malformed: the block at 0 has a restart table that does not fit");
}

// A restart offset must point at a record of its own block: one pointing into the file header,
// into the block header or at the restart table is refused; the first record itself is found.
TEST(ReftableTable, RestartOffsetsOutsideTheRecordsAreRefused) {
  Shape one{4096, 0, 16, false};
  std::string bytes =
      TableWriter(one).write({ref("HEAD", ValueType::Symbolic, 1, "refs/heads/main")});
  size_t block_length = static_cast<unsigned char>(bytes[25]) << 16 |
                        static_cast<unsigned char>(bytes[26]) << 8 |
                        static_cast<unsigned char>(bytes[27]);
  ASSERT_EQ(bytes[block_length - 1], '\x01');  // one restart point
  const size_t restart_at = block_length - 2 - 3;
  const size_t records = 24 + 4;  // the first record, right after the file and block headers
  const std::string refused =
      "Reftable t.ref is malformed: in the block at 0, restart point 0 lies outside its block";
  const struct {
    const char* label;
    size_t offset;
    std::string message;  // empty: HEAD is found
  } cases[] = {
      {"the first record", records, ""},
      {"the file header", 0, refused},
      {"the file header's last byte", 23, refused},
      {"the block header", 24, refused},
      {"the block header's last byte", records - 1, refused},
      {"the restart table", restart_at, refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string damaged = patched(bytes, static_cast<long>(restart_at), be(c.offset, 3));
    auto table = open_table(damaged);
    ASSERT_TRUE(table.has_value()) << table.error().message().str();
    auto got = table->find("HEAD");
    if (c.message.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message().str();
      ASSERT_TRUE(got->has_value());
      EXPECT_EQ((*got)->target, "refs/heads/main");
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message().str(), c.message);
    }
  }
}

// An index whose record points back at the index block itself would loop forever; the reader
// gives up after a bounded number of levels.
TEST(ReftableTable, LoopingIndexIsRefused) {
  Shape shape{256, 0, 16, true};
  std::string bytes = TableWriter(shape).write(sample_refs(60));
  auto table = open_table(bytes);
  ASSERT_TRUE(table.has_value());
  size_t f = bytes.size() - 68 + 24;
  uint64_t index = 0;
  for (int i = 0; i < 8; ++i)
    index = index << 8 | static_cast<unsigned char>(bytes[f + i]);
  // Make every record of the index name the index block: rewrite the index as one record.
  std::string key = "\xff";
  std::string record = varint(0) + varint(key.size() << 3) + key + varint(index);
  std::string block = "i" + be(4 + record.size() + 3 + 2, 3) + record + be(4, 3) + be(1, 2);
  bytes.replace(index, block.size(), block);
  table = open_table(bytes);
  ASSERT_TRUE(table.has_value());
  auto got = table->find("refs/heads/a0001");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message().str(),
            "Reftable t.ref is malformed: its ref index has more than 32 levels");
}

// Every cut of a table, and every single-byte change of it, gives an answer or an error, and
// never a read outside the table (the sanitizers watch that).
TEST(ReftableTable, TruncatedAndFlippedTablesNeverReadOutside) {
  Shape shape{256, 0, 4, true, 2};
  const std::string good = TableWriter(shape).write(sample_refs(40));
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    auto table = open_table(good.substr(0, cut));
    EXPECT_FALSE(table.has_value()) << cut;  // the footer's check catches every cut
  }
  for (size_t at = 0; at < good.size(); at += 3) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    auto table = open_table(bytes);
    if (!table) continue;
    for (const char* name : {"HEAD", "refs/heads/b0001", "refs/tags/a0000", "zzz"})
      (void)table->find(name);
  }
}

// ---- the tables Git wrote

git::ObjectId parse_oid(const std::string& hex) {
  git::ObjectId id{};
  EXPECT_TRUE(git::parse_hex_id(hex, id)) << hex;
  return id;
}

TEST(ReftableStore, ReadsEveryRefOfGitsTablesAsGitDoes) {
  support::TempDir tmp;
  for (const auto& name : support::reftable_fixture_names()) {
    SCOPED_TRACE(name);
    auto f = support::unpack_reftable_fixture(name, tmp);
    ASSERT_FALSE(f.refs.empty());
    std::string common = f.root + "/repo/.git";
    std::map<std::string, git::ReftableRefStore> stores;
    stores.try_emplace("repo", common, common);
    stores.try_emplace("wt", common + "/worktrees/wt", common);
    for (const auto& r : f.refs) {
      SCOPED_TRACE(r.dir + " " + r.name);
      bool peeled = r.name.ends_with("^{}");
      std::string ref_name = peeled ? r.name.substr(0, r.name.size() - 3) : r.name;
      auto got = stores.at(r.dir).read(ref_name);
      ASSERT_TRUE(got.has_value()) << got.error().message().str();
      if (r.value == "missing") {
        EXPECT_FALSE(got->has_value());
        continue;
      }
      ASSERT_TRUE(got->has_value());
      if (r.value.starts_with("ref:")) {
        EXPECT_TRUE((*got)->symbolic);
        EXPECT_EQ((*got)->target, r.value.substr(4));
      } else if (peeled) {
        ASSERT_TRUE((*got)->peeled.has_value());
        EXPECT_EQ(*(*got)->peeled, parse_oid(r.value));
      } else {
        EXPECT_FALSE((*got)->symbolic);
        EXPECT_EQ((*got)->id, parse_oid(r.value));
      }
    }
  }
}

// The worktree's own refs are in its stack, seen from the main worktree through Git's
// "worktrees/<id>/" names, and the main worktree's through "main-worktree/".
TEST(ReftableStore, PerWorktreeRefsFollowGitsPlacement) {
  support::TempDir tmp;
  auto f = support::unpack_reftable_fixture("worktree", tmp);
  std::string common = f.root + "/repo/.git";
  git::ReftableRefStore main_view(common, common);
  git::ReftableRefStore wt_view(common + "/worktrees/wt", common);
  auto target = [](git::RefBackend& store, const std::string& name) -> std::string {
    auto got = store.read(name);
    if (!got) return "error: " + got.error().message().str();
    if (!*got) return "missing";
    return (*got)->symbolic ? "ref:" + (*got)->target : git::to_hex((*got)->id);
  };
  EXPECT_EQ(target(main_view, "HEAD"), "ref:refs/heads/main");
  EXPECT_EQ(target(wt_view, "HEAD"), "ref:refs/heads/side");
  EXPECT_EQ(target(main_view, "worktrees/wt/HEAD"), "ref:refs/heads/side");
  EXPECT_EQ(target(wt_view, "main-worktree/HEAD"), "ref:refs/heads/main");
  EXPECT_EQ(target(main_view, "refs/bisect/bad"), "missing");
  EXPECT_EQ(target(main_view, "worktrees/wt/refs/bisect/bad"), target(wt_view, "refs/bisect/bad"));
  EXPECT_NE(target(wt_view, "refs/bisect/bad"), "missing");
  EXPECT_EQ(target(wt_view, "refs/heads/main"), target(main_view, "refs/heads/main"));
}

TEST(ReftableStore, StackRules) {
  support::TempDir tmp;
  auto f = support::unpack_reftable_fixture("stack", tmp);
  std::string dir = f.root + "/repo/.git/reftable";
  auto stack = git::ReftableStack::open(dir);
  ASSERT_TRUE(stack.has_value()) << stack.error().message().str();
  EXPECT_GT(stack->table_count(), 3u);

  // A table named in the list but gone (and still gone when the list is read again).
  std::string list = support::read_file(dir + "/tables.list");
  std::string first = list.substr(0, list.find('\n'));
  std::filesystem::rename(dir + "/" + first, dir + "/moved");
  auto missing = git::ReftableStack::open(dir);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message().str(),
            "Reftable " + dir + "/" + first + ", named in " + dir + "/tables.list, does not exist");
  std::filesystem::rename(dir + "/moved", dir + "/" + first);

  // Names that leave the directory are refused, and so is any line that is not the name of a
  // table (another file's text behind a symlink, say): the message names the list and the line,
  // and quotes nothing of it.
  using namespace std::string_literals;
  for (const std::string& bad :
       {"../config"s, "/etc/passwd"s, ".."s, "../x.ref"s, "a b.ref"s, "t.ref\0x.ref"s, "x.ref\r"s,
        "PATH=/bin\0TOKEN=secret"s, std::string(101, 'a') + ".ref", "0x1-0x1-00000001.refs"s}) {
    support::write_file(dir + "/tables.list", first + "\n\n" + bad + "\n");
    auto refused = git::ReftableStack::open(dir);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error().message().str(),
              "The reftable list " + dir +
                  "/tables.list names on line 3 something that is not a table file of its "
                  "directory");
  }

  // No list: an empty stack. An empty list too.
  std::filesystem::remove(dir + "/tables.list");
  auto none = git::ReftableStack::open(dir);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->table_count(), 0u);
  support::write_file(dir + "/tables.list", "");
  auto empty = git::ReftableStack::open(dir);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->table_count(), 0u);
}

}  // namespace
