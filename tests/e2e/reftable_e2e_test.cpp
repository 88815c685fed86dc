// The built binary in the reftable fixture repositories: the commit address holds the id Git
// resolved HEAD^{} to, from the main worktree and from a linked one.
#include <gtest/gtest.h>

#include <string>

#include "reftable_fixtures.hpp"
#include "support.hpp"

namespace {

TEST(ReftableEndToEnd, CommitAddressInEveryReftableFixture) {
  support::GitSandbox sandbox;
  for (const auto& name : support::reftable_fixture_names()) {
    auto f = support::unpack_reftable_fixture(name, sandbox.dir());
    for (const auto& e : f.expected) {
      SCOPED_TRACE(name + "/" + e.dir);
      support::RunOptions at;
      at.cwd = f.root + "/" + e.dir;
      auto r = support::run({QUARVEL_BINARY, "--commit"}, sandbox.env(), at);
      if (e.head == "fails") {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Branch 'refs/heads/main' does not have any commits\n");
      } else {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "https://github.com/quarvel/fixture/commit/" + e.head + "\n");
      }
      EXPECT_EQ(r.err, "");
      auto plain = support::run({QUARVEL_BINARY}, sandbox.env(), at);
      EXPECT_EQ(plain.out, "https://github.com/quarvel/fixture\n");
    }
  }
}

}  // namespace
