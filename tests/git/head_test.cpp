// HEAD resolution against `git rev-parse HEAD^{}` on repositories made with
// git.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "git/refs/head.hpp"
#include "support.hpp"

namespace {

using support::GitSandbox;

// The two directories git::resolve_head takes. They are the same in a plain repository; in a
// linked worktree git_dir holds that worktree's own HEAD, while branches, packed refs and objects
// are in common_dir.
struct Dirs {
  std::string git_dir;
  std::string common_dir;
};

Dirs dirs_of(GitSandbox& sb, const std::string& cwd) {
  Dirs d;
  d.git_dir = support::chomp(sb.git(cwd, {"rev-parse", "--absolute-git-dir"}));
  d.common_dir = support::chomp(sb.git(cwd, {"rev-parse", "--git-common-dir"}));
  // Git may print the common directory relative to the directory it ran in: ".git" run in /t/repo
  // becomes /t/repo/.git. The test program runs elsewhere, so the path must be made absolute here.
  if (d.common_dir.front() != '/') d.common_dir = cwd + "/" + d.common_dir;
  return d;
}

// Reads the settings with git itself, so that the tests that use it do not depend on the
// resolver's own reading of a configuration file. A key that is not set leaves its field as
// RepositoryFormat initialises it.
git::RepositoryFormat format_of(GitSandbox& sb, const std::string& cwd) {
  git::RepositoryFormat f;
  auto get = [&](const char* key) -> std::optional<std::string> {
    auto r = sb.try_git(cwd, {"config", "--local", key});
    // Git config exits non-zero for a key that is not set, which is an ordinary answer here and no
    // failure of the test.
    if (r.status != 0) return std::nullopt;
    return support::chomp(r.out);
  };
  if (auto v = get("core.repositoryformatversion")) f.version = std::stoi(*v);
  f.ref_storage = get("extensions.refStorage");
  f.object_format = get("extensions.objectFormat");
  return f;
}

// Runs git in `cwd` to find the directories and the format, so git must still accept the
// repository. Tests that spoil HEAD or the configuration call git::resolve_head directly instead.
err::Result<git::ObjectId> resolve_in(GitSandbox& sb, const std::string& cwd) {
  Dirs d = dirs_of(sb, cwd);
  return git::resolve_head(d.git_dir, d.common_dir, format_of(sb, cwd));
}

// What git says HEAD peels to; empty when git fails.
std::string oracle(GitSandbox& sb, const std::string& cwd) {
  // The ^{} makes git open the object and peel tags. Plain HEAD would print an id even when its
  // object is missing, and the missing_commit case would then not count as a failure of git.
  auto r = sb.try_git(cwd, {"rev-parse", "--verify", "-q", "HEAD^{}"});
  return r.status == 0 ? support::chomp(r.out) : "";
}

// Does not peel: for an annotated tag such as v0 this is the id of the tag object, not of the
// commit. The setups below rely on that to put tag ids into HEAD and branches.
std::string rev(GitSandbox& sb, const std::string& cwd, const std::string& what) {
  return support::chomp(sb.git(cwd, {"rev-parse", what}));
}

// Commits to whatever is checked out in `repo`, which may be a linked worktree. The content must
// differ from what is committed already, since git refuses a commit without changes.
void commit(GitSandbox& sb, const std::string& repo, const std::string& file,
            const std::string& content, const std::string& message) {
  support::write_file(repo + "/" + file, content);
  sb.git(repo, {"add", file});
  sb.git(repo, {"commit", "-q", "-m", message});
}

// A long message that differs a little per tag, so that packing stores tags as
// deltas.
std::string tag_message(int i) {
  std::string m;
  for (int line = 0; line < 40; ++line)
    m += std::string("Release notes line ") + std::to_string(line) +
         " of a long and repetitive message\n";
  return m + "Tag number " + std::to_string(i) + "\n";
}

// `prefix` followed by `i` (built by appending, which GCC 12's -Wrestrict does not misjudge).
std::string numbered(std::string prefix, int i) {
  prefix += std::to_string(i);
  return prefix;
}

// Several commits and annotated tags (each tagging the previous tag too, so
// nested tags exist).
void history_with_tags(GitSandbox& sb, const std::string& repo, int count) {
  std::string big;
  for (int i = 0; i < 200; ++i)
    big += numbered("line ", i) + " of a file that barely changes\n";
  for (int i = 0; i < count; ++i) {
    // Only the last line of the file changes from one commit to the next, so each commit has
    // something to record and the blobs suit delta compression.
    commit(sb, repo, "big.txt", big + numbered("change ", i) + "\n", numbered("commit ", i));
    sb.git(repo, {"tag", "-a", numbered("v", i), "-m", tag_message(i)});
  }
  // Together these give the chain nested2 -> nested -> v0 -> the commit v0 tags, so peeling
  // nested2 passes three tag objects. `count` must be at least 1, or v0 does not exist.
  sb.git(repo, {"tag", "-a", "nested", "v0", "-m", tag_message(1000)});
  sb.git(repo, {"tag", "-a", "nested2", "nested", "-m", tag_message(1001)});
}

// A repository made by history_with_tags(…, count), built once per test program and copied
// into `repo` (which it replaces): copying is far quicker than the git commands that make it.
void copy_history_with_tags(const std::string& repo, int count) {
  // Static, so the sandbox outlives the single tests and the paths kept in `made` stay valid until
  // the program ends.
  static GitSandbox origin;
  static std::map<int, std::string> made;
  auto it = made.find(count);
  if (it == made.end()) {
    std::string path = origin.make_repo(numbered("tags", count));
    history_with_tags(origin, path, count);
    it = made.emplace(count, path).first;
  }
  // The old repository must go first: a recursive copy without an overwrite option fails on files
  // that exist already. A `repo` that does not exist yet is fine too, as remove_all accepts that
  // and the copy creates the directory.
  std::filesystem::remove_all(repo);
  std::filesystem::copy(it->second, repo, std::filesystem::copy_options::recursive);
}

// One repository layout whose HEAD git can resolve. The name becomes part of the test's name, so
// it must be unique and made of letters, digits and underscores.
struct Case {
  const char* name;
  // Prepares the repository at `repo` (made with one commit on main) and
  // returns the directory to resolve HEAD in.
  std::function<std::string(GitSandbox&, const std::string&)> setup;
};

const Case CASES[] = {
    {"fresh_loose", [](GitSandbox&, const std::string& r) { return r; }},
    {"packed_refs",
     [](GitSandbox& sb, const std::string& r) {
       copy_history_with_tags(r, 3);
       // Moves main from its loose file into packed-refs, among the entries of the annotated tags,
       // so the branch has to be found there.
       sb.git(r, {"pack-refs", "--all"});
       return r;
     }},
    {"gc_aggressive",
     [](GitSandbox& sb, const std::string& r) {
       copy_history_with_tags(r, 20);
       sb.git(r, {"gc", "-q", "--aggressive"});
       return r;
     }},
    {"detached_at_commit",
     [](GitSandbox& sb, const std::string& r) {
       commit(sb, r, "b", "b\n", "second");
       // HEAD~1 is the commit the repository was made with, while main stays on "second". An
       // answer taken from the branch instead of from HEAD would therefore differ.
       sb.git(r, {"checkout", "-q", "--detach", "HEAD~1"});
       return r;
     }},
    {"detached_at_annotated_tag",
     [](GitSandbox& sb, const std::string& r) {
       copy_history_with_tags(r, 2);
       // Written by hand because git checkout would peel the tag and store the commit's id. With
       // two commits, v0 leads to the first one and main to the second, so the two cannot be
       // confused.
       support::write_file(r + "/.git/HEAD", rev(sb, r, "v0") + "\n");
       return r;
     }},
    {"detached_at_nested_tag_packed",
     [](GitSandbox& sb, const std::string& r) {
       copy_history_with_tags(r, 2);
       sb.git(r, {"gc", "-q"});
       // After gc the three tags on the way from nested2 to the commit are read from a pack rather
       // than from loose objects.
       support::write_file(r + "/.git/HEAD", rev(sb, r, "nested2") + "\n");
       return r;
     }},
    {"branch_at_annotated_tag",
     [](GitSandbox& sb, const std::string& r) {
       copy_history_with_tags(r, 2);
       // git refuses to write a tag to a branch; other tools do not.
       support::write_file(r + "/.git/refs/heads/main", rev(sb, r, "v1") + "\n");
       return r;
     }},
    {"packed_branch_at_nested_tag",
     [](GitSandbox& sb, const std::string& r) {
       copy_history_with_tags(r, 2);
       support::write_file(r + "/.git/refs/heads/main", rev(sb, r, "nested2") + "\n");
       // The loose file has to be written before this step, which then carries the tag's id into
       // packed-refs as the value of main.
       sb.git(r, {"pack-refs", "--all"});
       return r;
     }},
    {"ref_deltas",
     [](GitSandbox& sb, const std::string& r) {
       copy_history_with_tags(r, 10);
       // Without offsets, a delta names its base by object id. The -f makes git compute the deltas
       // anew instead of reusing old ones, and -a -d leaves one pack in place of those before it.
       sb.git(r, {"-c", "repack.useDeltaBaseOffset=false", "repack", "-q", "-a", "-d", "-f"});
       support::write_file(r + "/.git/HEAD", rev(sb, r, "nested2") + "\n");
       return r;
     }},
    {"symbolic_chain",
     [](GitSandbox& sb, const std::string& r) {
       sb.git(r, {"symbolic-ref", "refs/heads/c", "refs/heads/main"});
       sb.git(r, {"symbolic-ref", "refs/heads/b", "refs/heads/c"});
       // HEAD -> b -> c -> main is three symbolic steps, one below the bound.
       sb.git(r, {"symbolic-ref", "HEAD", "refs/heads/b"});
       return r;
     }},
    {"white_space_git_skips",
     [](GitSandbox& sb, const std::string& r) {
       // Git's white space is space, tab, LF and CR.
       support::write_file(r + "/.git/refs/heads/main", rev(sb, r, "main") + " \t\r\n");
       // White space stands on both sides of the target: a tab and a space before it, a space and
       // CR LF after it. Both must be dropped before the name is looked up.
       support::write_file(r + "/.git/HEAD", "ref:\t refs/heads/main \r\n");
       return r;
     }},
    {"symbolic_chain_at_the_bound",
     [](GitSandbox& sb, const std::string& r) {
       // Four levels of indirection: one more fails (chain_too_deep).
       sb.git(r, {"symbolic-ref", "refs/heads/c", "refs/heads/main"});
       sb.git(r, {"symbolic-ref", "refs/heads/b", "refs/heads/c"});
       sb.git(r, {"symbolic-ref", "refs/heads/a", "refs/heads/b"});
       // The steps are HEAD -> a, a -> b, b -> c and c -> main. The chain_too_deep case adds
       // refs/heads/d and so needs a fifth.
       sb.git(r, {"symbolic-ref", "HEAD", "refs/heads/a"});
       return r;
     }},
    {"linked_worktree",
     [](GitSandbox& sb, const std::string& r) {
       sb.git(r, {"worktree", "add", "-q", "-b", "feature", r + "-wt"});
       // Moves feature away from main, so that reading the main checkout's HEAD by mistake gives
       // another id. The worktree's HEAD is in its own git directory, but the branch it names is
       // packed in the common one.
       commit(sb, r + "-wt", "wt", "wt\n", "in the worktree");
       sb.git(r, {"pack-refs", "--all"});
       return r + "-wt";
     }},
    {"linked_worktree_detached",
     [](GitSandbox& sb, const std::string& r) {
       commit(sb, r, "b", "b\n", "second");
       // The worktree is detached at the first commit while the main checkout stays on main at
       // "second", so only the worktree's own HEAD gives the right answer.
       sb.git(r, {"worktree", "add", "-q", "--detach", r + "-wt", "HEAD~1"});
       return r + "-wt";
     }},
    {"alternates_nested_relative",
     [](GitSandbox& sb, const std::string& r) {
       copy_history_with_tags(r, 2);
       sb.git(r, {"gc", "-q"});
       // A shared clone copies no objects but names the source's object directory in its
       // alternates. The chain is therefore -c2 to -c1 to `r`, and only `r` holds the packed
       // objects.
       sb.git(r + "/..", {"clone", "-q", "--shared", r, r + "-c1"});
       sb.git(r + "/..", {"clone", "-q", "--shared", r + "-c1", r + "-c2"});
       // The second clone reaches the objects through the first one's
       // alternates, relatively.
       support::write_file(r + "-c2/.git/objects/info/alternates",
                           std::string("# relative to this objects directory\n../../../") +
                               std::filesystem::path(r).filename().string() + "-c1/.git/objects\n");
       // In the alternates just written, the three steps up from repo-c2/.git/objects lead to the
       // directory that holds the clones, and from there into repo-c1/.git/objects. Using the
       // nested tag makes each object of the peeling come through both hops.
       support::write_file(r + "-c2/.git/HEAD", rev(sb, r, "nested") + "\n");
       return r + "-c2";
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class HeadOracle : public ::testing::TestWithParam<Case> {};

TEST_P(HeadOracle, MatchesGitRevParse) {
  GitSandbox sb;
  std::string repo = sb.make_repo("repo");
  std::string cwd = GetParam().setup(sb, repo);
  std::string expected = oracle(sb, cwd);
  // The oracle returns an empty string when git fails, so this stops a broken setup before the
  // resolver is judged. Forty is the length of a SHA-1 id in hex.
  ASSERT_EQ(expected.size(), 40u) << "git could not resolve HEAD";
  auto id = resolve_in(sb, cwd);
  ASSERT_TRUE(id.has_value()) << id.error().render();
  EXPECT_EQ(git::to_hex(*id), expected);
}

// The last argument names each test after its case, as in
// Repositories/HeadOracle.MatchesGitRevParse/packed_refs, instead of by its index.
INSTANTIATE_TEST_SUITE_P(Repositories, HeadOracle, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Every tag of a deltified pack (OFS_DELTA from gc, REF_DELTA from a repack
// without offsets) peels as git peels it, and the packs really hold deltified
// tags.
TEST(HeadDeltas, EveryTagOfADeltifiedPackPeelsLikeGit) {
  for (bool ref_deltas : {false, true}) {
    GitSandbox sb;
    // Only a path is needed, as the copy creates the repository. Each pass gets a new sandbox, so
    // the second starts from the cached history and not from packs the first pass made.
    std::string repo = sb.dir() / "repo";
    copy_history_with_tags(repo, 20);
    if (ref_deltas)
      sb.git(repo, {"-c", "repack.useDeltaBaseOffset=false", "repack", "-q", "-a", "-d", "-f",
                    "--depth=50", "--window=50"});
    else
      sb.git(repo, {"gc", "-q", "--aggressive"});
    std::string verify;
    for (const auto& e : std::filesystem::directory_iterator(repo + "/.git/objects/pack"))
      if (e.path().extension() == ".idx")
        verify += sb.git(repo, {"verify-pack", "-v", e.path().string()});
    // Verify-pack prints its "chain length" summary lines only for packs that hold deltas, so
    // finding none means the repacking did not produce what this test is about.
    ASSERT_NE(verify.find("chain length = "), std::string::npos) << "no deltas were made";
    std::string tags =
        sb.git(repo, {"for-each-ref", "--format=%(objectname) %(refname)", "refs/tags"});
    int deltified_tags = 0;
    for (size_t pos = 0; pos < tags.size();) {
      // Each line is 40 hex digits, a space and the ref name, so the name starts at 41 and is lf -
      // pos - 41 long. The loop relies on a line feed after the last line too: without one, `pos`
      // would wrap to 0 and the loop would start again.
      size_t lf = tags.find('\n', pos);
      std::string id = tags.substr(pos, 40);
      std::string name = tags.substr(pos + 41, lf - pos - 41);
      pos = lf + 1;
      size_t at = verify.find(id + " tag ");
      // A deltified entry's line has two more fields: its depth and its base.
      std::string line =
          at == std::string::npos ? "" : verify.substr(at, verify.find('\n', at) - at);
      if (std::count(line.begin(), line.end(), ' ') >= 6) ++deltified_tags;
      // Makes each tag in turn the detached HEAD, so that resolve_in and the oracle both peel that
      // very tag.
      support::write_file(repo + "/.git/HEAD", id + "\n");
      auto peeled = resolve_in(sb, repo);
      ASSERT_TRUE(peeled.has_value()) << name << ": " << peeled.error().render();
      EXPECT_EQ(git::to_hex(*peeled), oracle(sb, repo)) << name;
    }
    EXPECT_GT(deltified_tags, 0) << "no tag object was stored as a delta";
  }
}

// One repository whose HEAD both git and the resolver must refuse. The setup returns no directory
// because HEAD is resolved in the repository itself, and `message` is compared in full, not as a
// part.
struct ErrorCase {
  const char* name;
  std::function<void(GitSandbox&, const std::string&)> setup;
  const char* message;
};

const ErrorCase ERROR_CASES[] = {
    {"unborn_branch",
     [](GitSandbox& sb, const std::string& r) {
       // Points HEAD at refs/heads/topic without creating that branch, which is the state before a
       // first commit.
       sb.git(r, {"checkout", "-q", "--orphan", "topic"});
     },
     "Branch 'refs/heads/topic' does not have any commits"},
    {"symbolic_cycle",
     [](GitSandbox&, const std::string& r) {
       // The steps are HEAD -> a, a -> b and b -> a. The third comes back to a name already seen
       // while still within four levels, so the cycle is reported and not the depth, and
       // refs/heads/a is the name given.
       support::write_file(r + "/.git/HEAD", "ref: refs/heads/a\n");
       support::write_file(r + "/.git/refs/heads/a", "ref: refs/heads/b\n");
       support::write_file(r + "/.git/refs/heads/b", "ref: refs/heads/a\n");
     },
     "Aborting due to reference cycle with first seen path being refs/heads/a"},
    {"chain_too_deep",
     [](GitSandbox& sb, const std::string& r) {
       sb.git(r, {"symbolic-ref", "refs/heads/d", "refs/heads/main"});
       sb.git(r, {"symbolic-ref", "refs/heads/c", "refs/heads/d"});
       sb.git(r, {"symbolic-ref", "refs/heads/b", "refs/heads/c"});
       sb.git(r, {"symbolic-ref", "refs/heads/a", "refs/heads/b"});
       // Five steps, HEAD -> a -> b -> c -> d -> main, one more than in
       // symbolic_chain_at_the_bound.
       sb.git(r, {"symbolic-ref", "HEAD", "refs/heads/a"});
     },
     "Refusing to follow more than 4 levels of indirection"},
    {"missing_commit",
     [](GitSandbox&, const std::string& r) {
       // The id is well formed, so it parses, and the failure comes only when the object is looked
       // up.
       support::write_file(r + "/.git/refs/heads/main",
                           "0123456789012345678901234567890123456789\n");
     },
     "Object 0123456789012345678901234567890123456789 as referred to by "
     "refs/heads/main could "
     "not be found"},
    // A vertical tab or a form feed is no white space to Git: not after an object id, not
    // before or after a symbolic target.
    {"vertical_tab_after_id",
     [](GitSandbox& sb, const std::string& r) {
       support::write_file(r + "/.git/refs/heads/main", rev(sb, r, "main") + "\v\n");
     },
     "The reference at \"refs/heads/main\" could not be instantiated"},
    {"form_feed_after_detached_id",
     [](GitSandbox& sb, const std::string& r) {
       support::write_file(r + "/.git/HEAD", rev(sb, r, "main") + "\f\n");
     },
     "The reference at \"HEAD\" could not be instantiated"},
    {"vertical_tab_after_symbolic_target",
     [](GitSandbox&, const std::string& r) {
       support::write_file(r + "/.git/HEAD", "ref: refs/heads/main\v\n");
     },
     "The ref name or path is not a valid ref name"},
    {"form_feed_before_symbolic_target",
     [](GitSandbox&, const std::string& r) {
       // The form feed is not skipped after "ref:", so it counts as part of the target's name and
       // makes that name invalid.
       support::write_file(r + "/.git/HEAD", "ref:\frefs/heads/main\n");
     },
     "The ref name or path is not a valid ref name"},
    {"invalid_symbolic_target",
     [](GitSandbox&, const std::string& r) {
       // As a path this would lead to .git/config, which exists. The name itself must be refused,
       // since opening the file would not fail.
       support::write_file(r + "/.git/HEAD", "ref: refs/heads/../../config\n");
     },
     "The ref name or path is not a valid ref name"},
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

// The plain tests below use the suite name HeadErrors without this fixture. They do not clash with
// the parameterised ones, which are registered as Repositories/HeadErrors.
class HeadErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(HeadErrors, FailWhereGitFailsWithExactMessages) {
  GitSandbox sb;
  std::string repo = sb.make_repo("repo");
  // Must come before the setup: git no longer recognises a repository whose HEAD is malformed, as
  // with a form feed before the target, and could not report its directories afterwards.
  Dirs d = dirs_of(sb, repo);
  GetParam().setup(sb, repo);
  EXPECT_EQ(oracle(sb, repo), "") << "git resolved HEAD";
  auto id = git::resolve_head(d.git_dir, d.common_dir, {});
  // The streamed part is evaluated only when the assertion fails, which is when `id` holds a
  // value, so dereferencing it there is valid.
  ASSERT_FALSE(id.has_value()) << git::to_hex(*id);
  EXPECT_EQ(id.error().message().str(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Repositories, HeadErrors, ::testing::ValuesIn(ERROR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeadErrors, MissingHeadIsNamed) {
  GitSandbox sb;
  std::string repo = sb.make_repo("repo");
  std::filesystem::remove(repo + "/.git/HEAD");
  // The paths are given directly because git does not take a directory without HEAD for a
  // repository, so resolve_in could not ask it for them.
  auto id = git::resolve_head(repo + "/.git", repo + "/.git", {});
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().message().str(), "The reference 'HEAD' did not exist");
}

TEST(HeadErrors, UnsupportedStorageFormatsAreRefused) {
  GitSandbox sb;
  std::string repo = sb.make_repo("repo");
  std::string gd = repo + "/.git";
  struct {
    git::RepositoryFormat format;
    const char* message;
  } cases[] = {
      {{1, "reftable://elsewhere", std::nullopt},
       "The reference storage format 'reftable://elsewhere' is not supported"},
      {{1, "files://elsewhere", std::nullopt},
       "The reference storage format 'files://elsewhere' is not supported"},
      {{1, std::nullopt, "sha256"}, "The object format 'sha256' is not supported"},
  };
  // The repository itself is an ordinary one that resolves, so each refusal can only come from the
  // format passed in.
  for (const auto& c : cases) {
    auto id = git::resolve_head(gd, gd, c.format);
    ASSERT_FALSE(id.has_value()) << c.message;
    EXPECT_EQ(id.error().message().str(), c.message);
  }
  // The counterpart to the refusals: naming the supported formats outright must work just as
  // leaving them unset does.
  git::RepositoryFormat files{1, "files", "sha1"};
  EXPECT_TRUE(git::resolve_head(gd, gd, files).has_value());
}

// A SHA-256 repository made by git is refused through its configuration and,
// were that missed, its 64-digit ids still do not parse as SHA-1 ids.
TEST(HeadErrors, Sha256RepositoryNeverYieldsAnId) {
  GitSandbox sb;
  std::string repo = sb.dir() / "sha256";
  std::filesystem::create_directories(repo);
  sb.git(repo, {"init", "-q", "-b", "main", "--object-format=sha256"});
  commit(sb, repo, "a", "a\n", "first");
  auto id = resolve_in(sb, repo);
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().message().str(), "The object format 'sha256' is not supported");
  // Puts the 64-digit id into HEAD itself, so the error expected below names HEAD and not
  // refs/heads/main.
  sb.git(repo, {"checkout", "-q", "--detach"});
  // The empty format hides the repository's object format from the resolver, which leaves the
  // parsing of the id as the check under test.
  auto unchecked = git::resolve_head(repo + "/.git", repo + "/.git", {});
  ASSERT_FALSE(unchecked.has_value());
  EXPECT_EQ(unchecked.error().message().str(),
            "The reference at \"HEAD\" could not be instantiated");
}

}  // namespace
