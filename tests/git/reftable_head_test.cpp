// HEAD of reftable repositories, opened as the tool opens them, against what Git answered when
// it made the committed fixtures and, when QUARVEL_REFTABLE_GIT names a Git that writes
// reftables, against that Git live: on the unpacked fixtures, on fixtures it makes afresh, and
// on a repository whose tables this test rewrote unaligned.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "git/refs/refs.hpp"
#include "git/repository.hpp"
#include "reftable_fixtures.hpp"
#include "reftable_writer.hpp"
#include "support.hpp"

namespace {

using git::reftable::RefRecord;
using git::reftable::ValueType;

// What the tool makes of HEAD^{} from `dir`: the id, or the error's message.
std::string our_head(const support::GitSandbox& sb, const std::string& dir) {
  support::ScopedEnv env;
  env.adopt_git_env(sb.env());
  auto repo = git::Repository::discover(dir);
  if (!repo) return "error: " + repo.error().message().str();
  auto id = repo->head_id();
  if (!id) return "error: " + id.error().message().str();
  return git::to_hex(*id);
}

// What the live Git says HEAD^{} is in `dir`, or "fails".
std::string live_head(const support::GitSandbox& sb, const std::string& git,
                      const std::string& dir) {
  support::RunOptions at;
  at.cwd = dir;
  auto r = support::run({git, "rev-parse", "-q", "--verify", "HEAD^{}"}, sb.env(), at);
  return r.status == 0 ? support::chomp(r.out) : "fails";
}

// Git's answer as the tool words it: the id, or for an unborn branch the tool's message.
std::string as_ours(const std::string& git_answer) {
  if (git_answer != "fails") return git_answer;
  return "error: Branch 'refs/heads/main' does not have any commits";
}

TEST(ReftableHead, EveryFixtureResolvesAsGitResolvedIt) {
  support::GitSandbox sb;
  const std::string git = support::reftable_git();
  for (const auto& name : support::reftable_fixture_names()) {
    auto f = support::unpack_reftable_fixture(name, sb.dir());
    for (const auto& e : f.expected) {
      SCOPED_TRACE(name + "/" + e.dir);
      std::string dir = f.root + "/" + e.dir;
      EXPECT_EQ(our_head(sb, dir), as_ours(e.head));
      if (!git.empty()) {
        EXPECT_EQ(our_head(sb, dir), as_ours(live_head(sb, git, dir)));
      }
    }
  }
  if (git.empty())
    std::cout << "[ NOTE     ] QUARVEL_REFTABLE_GIT is not set: compared with the recorded "
                 "answers only\n";
}

// Fresh repositories from the fixture script (a stack of several tables, and a linked
// worktree), with new table names.
TEST(ReftableHead, FreshFixturesFromALiveGit) {
  const std::string git = support::reftable_git();
  if (git.empty()) GTEST_SKIP() << "QUARVEL_REFTABLE_GIT is not set";
  support::GitSandbox sb;
  std::string out = sb.dir() / "fresh";
  std::string script =
      std::string(QUARVEL_SOURCE_DIR) + "/tests/fixtures/reftable/make_fixtures.sh";
  support::Env env = sb.env();
  env.set("TMPDIR", sb.dir().path());
  const std::vector<std::string> names{"stack", "worktree"};
  std::vector<std::string> argv{"bash", script, git, out};
  argv.insert(argv.end(), names.begin(), names.end());
  auto made = support::run(argv, env);
  ASSERT_EQ(made.status, 0) << made.err;
  support::TempDir into;
  for (const auto& name : names) {
    std::string root = into / name;
    support::unpack_reftable_archive(out + "/" + name + ".tar.gz", root);
    for (const char* dir : {"repo", "wt"}) {
      if (!std::filesystem::exists(root + "/" + dir)) continue;
      SCOPED_TRACE(name + "/" + dir);
      EXPECT_EQ(our_head(sb, root + "/" + dir), as_ours(live_head(sb, git, root + "/" + dir)));
    }
  }
}

// The records a fixture's ref listing describes, for one table holding them all.
std::vector<RefRecord> records_of(const support::ReftableFixture& f) {
  std::map<std::string, RefRecord> by_name;
  for (const auto& r : f.refs) {
    if (r.dir != "repo" || r.value == "missing") continue;
    bool peeled = r.name.ends_with("^{}");
    std::string name = peeled ? r.name.substr(0, r.name.size() - 3) : r.name;
    RefRecord& rec = by_name[name];
    rec.name = name;
    rec.update_index = 1;
    if (r.value.starts_with("ref:")) {
      rec.type = ValueType::Symbolic;
      rec.target = r.value.substr(4);
    } else if (peeled) {
      rec.type = ValueType::IdPeeled;
      EXPECT_TRUE(git::parse_hex_id(r.value, rec.peeled));
    } else {
      if (rec.type != ValueType::IdPeeled) rec.type = ValueType::Id;
      EXPECT_TRUE(git::parse_hex_id(r.value, rec.id));
    }
  }
  std::vector<RefRecord> out;
  for (auto& [_, rec] : by_name)
    out.push_back(std::move(rec));
  return out;
}

// Git writes aligned tables only; an unaligned one (block size 0, no padding, an index over
// blocks of any length) is made here from a fixture's refs and read by both.
TEST(ReftableHead, UnalignedTablesAreReadAsGitReadsThem) {
  support::GitSandbox sb;
  const std::string git = support::reftable_git();
  for (const char* name : {"many_blocks", "head_tag_object", "symref_chain"}) {
    SCOPED_TRACE(name);
    auto f = support::unpack_reftable_fixture(name, sb.dir());
    std::string repo = f.root + "/repo";
    std::string listing_before;
    if (!git.empty()) {
      support::RunOptions at;
      at.cwd = repo;
      listing_before = support::run({git, "for-each-ref"}, sb.env(), at).out;
    }
    test_reftable::Shape unaligned;
    unaligned.block_size = 0;
    unaligned.capacity = 120;
    unaligned.restart_interval = 3;
    unaligned.index_fanout = 4;
    std::string table = "0x000000000001-0x000000000009-0000000a.ref";
    support::write_file(repo + "/.git/reftable/" + table,
                        test_reftable::TableWriter(unaligned).write(records_of(f)));
    support::write_file(repo + "/.git/reftable/tables.list", table + "\n");
    EXPECT_EQ(our_head(sb, repo), as_ours(f.expected.front().head));
    if (git.empty()) continue;
    support::RunOptions at;
    at.cwd = repo;
    EXPECT_EQ(support::run({git, "for-each-ref"}, sb.env(), at).out, listing_before);
    EXPECT_EQ(our_head(sb, repo), as_ours(live_head(sb, git, repo)));
  }
}

}  // namespace
