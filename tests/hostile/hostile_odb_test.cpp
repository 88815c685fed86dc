// The built binary in repositories whose object database, refs or environment hold far more
// than any real one: alternates, packs, packed-refs lines, reftable lists and BROWSER commands
// past their bounds. Each run ends with one line and exit status 1 within a time far above its
// real cost, holding a small amount of memory; a large legitimate setup within the bounds gives
// git's answer.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostile_run.hpp"
#include "support.hpp"

namespace {

using hostile::big_endian;
using hostile::MEASURES_MEMORY;
using hostile::MEMORY_CONSTANT_KB;
using hostile::Outcome;
using hostile::TIME_BOUND;

// Every run here is measured.
Outcome measured_quarvel(const std::string& cwd, const std::vector<std::string>& args,
                         const support::Env& env) {
  return hostile::quarvel(cwd, args, env, /*measure=*/true);
}

// One line, `line` (after the line `before`, if any), status 1, nothing on standard error,
// within the time bound and in little memory.
void expect_refusal(const Outcome& o, const std::string& line, const std::string& before = "") {
  EXPECT_EQ(o.result.status, 1) << o.result.out;
  EXPECT_EQ(o.result.out, before + line + "\n");
  EXPECT_EQ(o.result.err, "");
  EXPECT_LT(o.cpu, TIME_BOUND);
  if (MEASURES_MEMORY) {
    EXPECT_LT(o.peak_kb, MEMORY_CONSTANT_KB);
  }
}

// An empty file of `size` bytes (sparse: it takes no room) with `pieces` written at their
// offsets.
void write_sparse(const std::string& path, uint64_t size,
                  const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.close();
  std::filesystem::resize_file(path, size);
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [at, bytes] : pieces) {
    io.seekp(static_cast<std::streamoff>(at));
    io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

class HostileOdb : public ::testing::Test {
 protected:
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("repo");
  std::string gd = repo + "/.git";
  std::string commit;

  void SetUp() override {
    sandbox.git(repo, {"remote", "add", "origin", "https://github.com/owner/repo.git"});
    commit = support::chomp(sandbox.git(repo, {"rev-parse", "HEAD"}));
  }
  support::Env env() const { return sandbox.env(); }
  std::string loose(const std::string& hex) const {
    return gd + "/objects/" + hex.substr(0, 2) + "/" + hex.substr(2);
  }
  // Moves HEAD's commit out of the repository into the objects directory `dir`.
  void move_commit_to(const std::string& dir) {
    std::filesystem::create_directories(dir + "/" + commit.substr(0, 2));
    std::filesystem::rename(loose(commit),
                            dir + "/" + commit.substr(0, 2) + "/" + commit.substr(2));
  }
  // The commit's page as the program prints it, once git agrees that HEAD names it.
  std::string commit_page() {
    auto git = sandbox.try_git(repo, {"rev-parse", "--verify", "-q", "HEAD^{commit}"});
    EXPECT_EQ(git.status, 0) << git.err;
    return "https://github.com/owner/repo/commit/" + support::chomp(git.out) + "\n";
  }
};

// ---- alternates

// 12,000 alternates naming distinct existing directories (each checked against every other
// one before: 20,000 took 6.6 s), and 20 million lines of "/" (40 MB, parsed into 20 million
// entries before: out of memory). Within the bounds, 2,000 directories give git's answer.
TEST_F(HostileOdb, AlternatesPastTheirBounds) {
  support::TempDir others;
  auto directories = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      std::string dir = others / std::to_string(i);
      std::filesystem::create_directories(dir);
      text += dir + "\n";
    }
    return text;
  };
  support::write_file(gd + "/objects/info/alternates", directories(12000));
  move_commit_to(others / "11999");
  expect_refusal(measured_quarvel(repo, {"--commit"}, env()),
                 "Refusing to resolve more than 10000 alternate object directories");

  support::write_file(gd + "/objects/info/alternates", directories(2000));
  std::filesystem::rename(others / "11999", others / "1999");
  auto o = measured_quarvel(repo, {"--commit"}, env());
  EXPECT_EQ(o.result.out, commit_page());
  EXPECT_EQ(o.result.status, 0);
  EXPECT_LT(o.cpu, TIME_BOUND);

  std::string slashes;
  for (int i = 0; i < 20'000'000; ++i)
    slashes += "/\n";
  support::write_file(gd + "/objects/info/alternates", slashes);
  expect_refusal(measured_quarvel(repo, {"--commit"}, env()),
                 "Refusing to read more than 4194304 bytes of alternates files");
}

// ---- packs

// 100,001 empty packs: each cost 2.6 kB of bookkeeping once listed (262,200 of them ran out of
// memory); now a listed pack costs its name, and past 100,000 the listing is refused.
TEST_F(HostileOdb, ManyPacks) {
  const std::string dir = gd + "/objects/pack/";
  std::filesystem::create_directories(dir);
  for (int i = 0; i <= 100000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "pack-%040d", i);
    std::ofstream(dir + name + ".idx");
    std::ofstream(dir + name + ".pack");
  }
  std::filesystem::remove(loose(commit));
  expect_refusal(measured_quarvel(repo, {"--commit"}, env()),
                 "Refusing to list more than 100000 packs");
}

// ---- packed-refs

// A sparse packed-refs file of 16 GiB (read line after line for 44 s before), and records whose
// line runs on for most of a GiB (the name read whole before: out of memory), sorted (searched)
// and not (scanned). 100,000 real records give git's answer.
TEST_F(HostileOdb, PackedRefsPastTheirBounds) {
  const std::string path = gd + "/packed-refs";
  const std::string sorted = "# pack-refs with: peeled fully-peeled sorted \n";
  std::filesystem::remove(gd + "/refs/heads/main");
  std::string records;
  for (int i = 0; i < 100000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "refs/heads/b%06d", i);
    records += commit + " " + name + "\n";
  }
  support::write_file(path, sorted + records + commit + " refs/heads/main\n");
  auto o = measured_quarvel(repo, {"--commit"}, env());
  EXPECT_EQ(o.result.out, commit_page());
  EXPECT_EQ(o.result.status, 0);

  write_sparse(path, uint64_t{16} << 30, {{(uint64_t{16} << 30) - 1, "\n"}});
  expect_refusal(measured_quarvel(repo, {"--commit"}, env()),
                 "Refusing to read more than 1073741824 bytes of packed-refs");

  const uint64_t size = uint64_t{1000} << 20;
  for (const std::string& header : {sorted, std::string()}) {
    SCOPED_TRACE(header.empty() ? "unsorted" : "sorted");
    write_sparse(path, size, {{0, header + commit + " refs/heads/"}, {size - 1, "\n"}});
    expect_refusal(measured_quarvel(repo, {"--commit"}, env()),
                   "Refusing to read more than 65536 bytes in one line of packed-refs");
  }
}

// ---- reftables

// A table of 1 GiB (sparse) whose header declares blocks of 16 MiB, holding 64 one-record
// blocks 16 MiB apart, named 15,000 times by the list: opening and searching it that often
// reads more than the 256 MiB the tables of one run may read, and the read past that fails
// (its cause, the bound, is not part of the one line).
TEST_F(HostileOdb, ReftableListNamingOneTableManyTimes) {
  const std::string header =
      "REFT\x01" + big_endian((16u << 20) - 1, 3) + big_endian(1, 8) + big_endian(1, 8);
  auto block = [&](bool first, const std::string& key) {
    const size_t records = (first ? header.size() : 0) + 4;
    std::string record = std::string(1, '\0') + static_cast<char>(key.size() << 3) + key + '\0';
    return (first ? header : "") + "r" + big_endian(records + record.size() + 5, 3) + record +
           big_endian(records, 3) + big_endian(1, 2);
  };
  std::string footer = header + std::string(40, '\0');
  footer += big_endian(
      crc32(0, reinterpret_cast<const Bytef*>(footer.data()), static_cast<uInt>(footer.size())), 4);
  std::ofstream(gd + "/config", std::ios::app)
      << "[core]\n\trepositoryformatversion = 1\n[extensions]\n\trefStorage = reftable\n";
  std::filesystem::create_directories(gd + "/reftable");
  std::string list;
  for (int i = 0; i < 15000; ++i)
    list += "0x1-0x1-sparse.ref\n";
  support::write_file(gd + "/reftable/tables.list", list);
  const uint64_t size = uint64_t{1} << 30, step = (16u << 20) - 1;
  std::vector<std::pair<uint64_t, std::string>> pieces;
  for (uint64_t at = 0; at + step < size - 100; at += step)
    pieces.emplace_back(at, block(at == 0, at + 2 * step < size - 100 ? "A" : "Z"));
  pieces.emplace_back(size - footer.size(), footer);
  write_sparse(gd + "/reftable/0x1-0x1-sparse.ref", size, pieces);
  expect_refusal(measured_quarvel(repo, {"--commit"}, env()),
                 "Reftable " + gd + "/reftable/0x1-0x1-sparse.ref could not be read");
}

// ---- the browser

// A BROWSER of 60,000 commands that are not found was 60,000 process starts (21 s); a list
// longer than the bound is refused before any is started.
TEST_F(HostileOdb, BrowserListingManyCommands) {
  std::string browser;
  for (int i = 0; i < 60000; ++i)
    browser += i ? ":b" : "b";
  support::Env environment = env();
  expect_refusal(measured_quarvel(repo, {"--open"}, environment.set("BROWSER", browser)),
                 "Refusing to try more than 64 commands from BROWSER",
                 "opening https://github.com/owner/repo\n");
}

}  // namespace
