// The program's end when memory runs out and stays out: a build whose allocator refuses every
// request once its budget has refused one (exhausted_allocator.cpp) reads a repository whose
// configuration does not fit. The report of the failure cannot allocate either, and the run
// still ends with one fixed line and status 1, rather than calling its handler without end.
#include <gtest/gtest.h>

#include <string>

#include "support.hpp"

namespace {

TEST(OutOfMemory, AReportThatCannotAllocateEndsWithItsOneLine) {
#ifndef QUARVEL_EXHAUSTED_BINARY
  GTEST_SKIP() << "no build with the exhausted allocator (the sanitizers bring their own)";
#else
  support::GitSandbox sandbox;
  std::string repo = sandbox.make_repo("repo");
  sandbox.git(repo, {"remote", "add", "origin", "https://github.com/owner/repo.git"});
  std::string config = support::read_file(repo + "/.git/config") + "[s]\n";
  while (config.size() < (size_t{24} << 20))
    config += "\tkey = " + std::string(100, 'v') + "\n";
  support::write_file(repo + "/.git/config", config);
  support::RunOptions options;
  options.cwd = repo;
  auto result = support::run({QUARVEL_EXHAUSTED_BINARY}, sandbox.env(), options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Out of memory\n");
  EXPECT_EQ(result.err, "");
#endif
}

}  // namespace
