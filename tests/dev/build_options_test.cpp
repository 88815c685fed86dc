// What a user's `cmake --preset release && cmake --build --preset release` makes: the program
// alone (no test, benchmark or fuzz replay target is built, even with GoogleTest installed),
// compiled without -Werror, so that a newer compiler's new warning does not break it.
#include <gtest/gtest.h>

#include <string>

#include "support.hpp"

namespace {

TEST(BuildOptions, TheReleasePresetBuildsTheProgramAloneWithoutWarningsAsErrors) {
  support::TempDir dir;
  support::Env env;
  env.set("PATH", "/usr/local/bin:/usr/bin:/bin").set("HOME", dir.path());
  support::RunOptions in_sources;
  in_sources.cwd = QUARVEL_SOURCE_DIR;
  auto r =
      support::run({CMAKE_COMMAND, "--preset", "release", "-B", dir / "build"}, env, in_sources);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // The commands the default target runs, as ninja lists them without running them.
  r = support::run({CMAKE_COMMAND, "--build", dir / "build", "--", "-t", "commands"}, env);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" -o src/quarvel/quarvel "), std::string::npos) << r.out;
  for (const char* unwanted : {"tests/", "head_driver", "replay_", "gtest"}) {
    EXPECT_EQ(r.out.find(unwanted), std::string::npos) << unwanted << " in:\n" << r.out;
  }

  const std::string commands = support::read_file(dir / "build/compile_commands.json");
  EXPECT_NE(commands.find("-Wall -Wextra -Wpedantic"), std::string::npos);
  EXPECT_EQ(commands.find("-Werror"), std::string::npos);
}

}  // namespace
