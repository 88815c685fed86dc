// The reftable fixture repositories of tests/fixtures/reftable (made by make_fixtures.sh with a
// Git that writes reftables), unpacked into a scratch directory, with what that Git answered.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"

namespace support {

/// Every committed fixture.
inline const std::vector<std::string>& reftable_fixture_names() {
  static const std::vector<std::string> names{"stack",        "compacted",       "symref_chain",
                                              "detached_tag", "head_tag_object", "worktree",
                                              "many_blocks",  "unborn"};
  return names;
}

/// A Git of 2.45 or newer named by QUARVEL_REFTABLE_GIT, or empty: tests that find one also
/// compare with it live.
inline std::string reftable_git() {
  const char* git = std::getenv("QUARVEL_REFTABLE_GIT");
  return git ? git : "";
}

struct ReftableFixture {
  struct Expected {
    std::string dir;   // relative to root
    std::string head;  // git rev-parse HEAD^{}, or "fails"
  };
  struct Ref {
    std::string dir;    // relative to root
    std::string name;   // "<ref>^{}" for the object an annotated tag peels to
    std::string value;  // object id, "ref:<target>", or "missing"
  };
  std::string root;  // holds repo/ (and wt/ for the linked worktree)
  std::vector<Expected> expected;
  std::vector<Ref> refs;
};

/// Unpacks the fixture archive `tarball` into the directory `root`. A linked worktree's links
/// (absolute paths, as Git writes them) are pointed at the unpacked copy.
inline void unpack_reftable_archive(const std::string& tarball, const std::string& root) {
  std::filesystem::create_directories(root);
  run({"tar", "-xzf", tarball, "-C", root}, Env{});
  if (std::filesystem::exists(root + "/wt/.git")) {
    write_file(root + "/wt/.git", "gitdir: " + root + "/repo/.git/worktrees/wt\n");
    write_file(root + "/repo/.git/worktrees/wt/gitdir", root + "/wt/.git\n");
  }
}

/// Unpacks the committed fixture `name` into `into`/`name` and reads its expectations.
inline ReftableFixture unpack_reftable_fixture(const std::string& name, const TempDir& into) {
  const std::string dir = std::string(QUARVEL_SOURCE_DIR) + "/tests/fixtures/reftable/" + name;
  ReftableFixture f;
  f.root = into / name;
  unpack_reftable_archive(dir + ".tar.gz", f.root);
  std::istringstream expected(read_file(dir + ".expected"));
  for (std::string d, head; expected >> d >> head;)
    f.expected.push_back({d, head});
  std::istringstream refs(read_file(dir + ".refs"));
  for (std::string d, ref, value; refs >> d >> ref >> value;)
    f.refs.push_back({d, ref, value});
  return f;
}

}  // namespace support
