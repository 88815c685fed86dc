// The Debug-level error report of the built binary against the same tool built with the other
// C library: the Linux release is built with musl and libc++ (through zig), the fallback with
// glibc and libstdc++, and a user of either gets the same report of a failing run. The other
// binary is named by the environment variable QUARVEL_OTHER_LIBC_BINARY; without it the
// comparison is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace {

constexpr const char* OTHER_BINARY_ENV = "QUARVEL_OTHER_LIBC_BINARY";

// The function a condensed frame names, without what the C++ runtime and the inliner decide:
// namespaces and classes, template arguments and the parameter list (libc++ spells
// std::__1::basic_string where libstdc++ spells std::__cxx11::basic_string, and an inlined call
// is named by its unqualified name alone).
std::string bare_name(std::string name) {
  for (size_t at; (at = name.find("(anonymous namespace)::")) != std::string::npos;)
    name.erase(at, std::string_view("(anonymous namespace)::").size());
  name = name.substr(0, name.find('('));
  std::string plain;
  int depth = 0;
  for (char c : name) {
    if (c == '<') ++depth;
    if (depth == 0) plain += c;
    if (c == '>' && depth > 0) --depth;
  }
  size_t scope = plain.rfind("::");
  return scope == std::string::npos ? plain : plain.substr(scope + 2);
}

struct Report {
  std::string message;
  std::vector<std::pair<std::string, std::string>> frames;  // bare name, "file:line"
};

// Reads the output of a failing run at Debug level: the message line, then the condensed
// frames, each a name line (two spaces, more for an inlined call) and a location line of our
// sources ("    at ./src/..."). Fails the test on any other line.
Report read_report(const std::string& out) {
  Report report;
  std::istringstream lines(out);
  std::getline(lines, report.message);
  for (std::string name, location; std::getline(lines, name);) {
    bool paired = static_cast<bool>(std::getline(lines, location));
    size_t indent = name.find_first_not_of(' ');
    if (indent < 2 || indent == std::string::npos) {
      ADD_FAILURE() << "not a frame name: " << name << "\n" << out;
      break;
    }
    if (!paired || !location.starts_with("    at ./src/")) {
      ADD_FAILURE() << "not a location in our sources: " << location << "\n" << out;
      break;
    }
    report.frames.emplace_back(bare_name(name.substr(indent)),
                               location.substr(std::string_view("    at ").size()));
  }
  return report;
}

std::string frames_text(const Report& report) {
  std::string out;
  for (const auto& [name, location] : report.frames)
    out += name + " at " + location + "\n";
  return out;
}

TEST(DebugReport, SameFramesWithEitherCLibrary) {
  const char* other = std::getenv(OTHER_BINARY_ENV);
  if (other == nullptr || *other == '\0')
    GTEST_SKIP() << "set " << OTHER_BINARY_ENV << " to a quarvel built with the other C library";
  ASSERT_TRUE(std::filesystem::exists(other)) << other;
  ASSERT_FALSE(std::filesystem::equivalent(other, QUARVEL_BINARY)) << "the same binary twice";

  support::GitSandbox sandbox;
  std::string outside = sandbox.dir() / "outside";
  std::filesystem::create_directories(outside);
  std::string no_remote = sandbox.make_repo("no-remote");
  std::string no_url = sandbox.make_repo("no-url");
  sandbox.git(no_url, {"config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
  std::string elsewhere = sandbox.make_repo("elsewhere");
  sandbox.git(elsewhere, {"remote", "add", "origin", "https://gitlab.com/owner/repo.git"});
  struct Case {
    const char* name;
    std::string cwd;
  };
  std::vector<Case> cases = {
      {"no remote", no_remote}, {"a remote without URL", no_url}, {"not GitHub", elsewhere}};
  if (!sandbox.no_repository_message(outside).empty())
    cases.push_back({"outside any repository", outside});

  support::Env env = sandbox.env();
  env.set("DEBUG", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::RunOptions options;
    options.cwd = c.cwd;
    auto ours = support::run({QUARVEL_BINARY}, env, options);
    auto theirs = support::run({other}, env, options);
    EXPECT_EQ(ours.status, 1);
    EXPECT_EQ(theirs.status, 1);
    EXPECT_EQ(ours.err, "");
    EXPECT_EQ(theirs.err, "");
    Report mine = read_report(ours.out), other_report = read_report(theirs.out);
    EXPECT_EQ(mine.message, other_report.message);
    EXPECT_FALSE(mine.frames.empty()) << ours.out;
    EXPECT_EQ(frames_text(mine), frames_text(other_report)) << "this build:\n"
                                                            << ours.out << "\n"
                                                            << other << ":\n"
                                                            << theirs.out;
  }
}

}  // namespace
