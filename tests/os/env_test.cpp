// The environment index behind process_env once the program has made it: one pass over the
// environment, then lookups that answer as getenv does (musl's rules for odd names).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/env.hpp"
#include "os/env_index.hpp"

extern "C" char** environ;

namespace {

// An environment of the given strings, a null pointer last.
struct Environment {
  explicit Environment(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (const std::string& s : strings_)
      pointers_.push_back(s.c_str());
    pointers_.push_back(nullptr);
  }
  const char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<const char*> pointers_;
};

std::string found(const os::EnvIndex& index, const char* name) {
  const char* value = index.find(name);
  return value ? std::string("=") + value : "unset";
}

TEST(EnvIndex, FindsTheValueOfTheFirstStringWithTheName) {
  Environment env({"HOME=/home/a", "HOMEDIR=/x", "HOM=short", "PATH=/bin:/usr/bin",
                   "EMPTY=", "HOME=/second", "A=B=C", "NOEQUALS", "_=/usr/bin/env", "lower=case",
                   "GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=a.b", "GIT_CONFIG_VALUE_0=c",
                   "=no name"});
  os::EnvIndex index(env.get());
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"HOME", "=/home/a"},  // the first of two
      {"HOMEDIR", "=/x"},    // a longer name that starts with another
      {"HOM", "=short"},     // a shorter one
      {"HOMED", "unset"},    // a prefix of a name is no name
      {"PATH", "=/bin:/usr/bin"},
      {"EMPTY", "="},         // set, and empty
      {"A", "=B=C"},          // the value holds `=`
      {"A=B", "unset"},       // a name with `=` is none (musl's getenv)
      {"NOEQUALS", "unset"},  // a string without `=` sets nothing
      {"_", "=/usr/bin/env"},
      {"lower", "=case"},  // `l` shares its group with `L`
      {"LOWER", "unset"},
      {"GIT_CONFIG_KEY_0", "=a.b"},
      {"GIT_CONFIG_VALUE_0", "=c"},
      {"GIT_CONFIG_KEY_1", "unset"},
      {"", "unset"},  // the empty name, even with a string "=no name"
      {"MISSING", "unset"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(found(index, c.name), c.expected) << c.name;
  EXPECT_EQ(index.find(nullptr), nullptr);
}

TEST(EnvIndex, AnEmptyOrMissingEnvironmentHoldsNothing) {
  Environment empty({});
  EXPECT_EQ(os::EnvIndex(empty.get()).find("HOME"), nullptr);
  EXPECT_EQ(os::EnvIndex(nullptr).find("HOME"), nullptr);
}

// Names in every group, many to a group: each is found, with its own value.
TEST(EnvIndex, ManyNamesInEveryGroup) {
  std::vector<std::string> strings;
  for (int first = 1; first < 256; ++first) {
    if (first == '=') continue;
    for (int i = 0; i < 5; ++i)
      strings.push_back(std::string(1, static_cast<char>(first)) + std::to_string(i) + "=" +
                        std::to_string(first * 10 + i));
  }
  Environment env(strings);
  os::EnvIndex index(env.get());
  for (int first = 1; first < 256; ++first) {
    if (first == '=') continue;
    for (int i = 0; i < 6; ++i) {
      std::string name = std::string(1, static_cast<char>(first)) + std::to_string(i);
      EXPECT_EQ(found(index, name.c_str()), i < 5 ? "=" + std::to_string(first * 10 + i) : "unset")
          << name;
    }
  }
}

// The process's own environment: the index agrees with getenv on every variable in it.
TEST(EnvIndex, AgreesWithGetenvOnTheProcessEnvironment) {
  os::EnvIndex index(environ);
  size_t checked = 0;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* equals = std::strchr(*e, '=');
    if (equals == nullptr || equals == *e) continue;
    std::string name(*e, static_cast<size_t>(equals - *e));
    const char* expected = std::getenv(name.c_str());
    const char* value = index.find(name.c_str());
    ASSERT_NE(value, nullptr) << name;
    EXPECT_STREQ(value, expected) << name;
    ++checked;
  }
  EXPECT_GT(checked, 0u);
  EXPECT_EQ(index.find("QUARVEL_SURELY_NOT_SET_ANYWHERE"), nullptr);
}

// Once indexed, process_env answers from the index: what was set then, as it was. (In a child
// process: the index stays for the life of the process.)
TEST(EnvIndexDeathTest, ProcessEnvAnswersFromTheIndexOnceMade) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("QUARVEL_ENV_TEST", "before", 1);
        ::unsetenv("QUARVEL_ENV_TEST_UNSET");
        os::index_environment();
        os::index_environment();  // a second call changes nothing
        const char* value = os::process_env("QUARVEL_ENV_TEST");
        bool ok = value != nullptr && std::strcmp(value, "before") == 0 &&
                  os::process_env("QUARVEL_ENV_TEST_UNSET") == nullptr &&
                  os::env("QUARVEL_ENV_TEST") == std::optional<std::string_view>("before");
        for (char** e = environ; ok && *e != nullptr; ++e) {
          const char* equals = std::strchr(*e, '=');
          if (equals == nullptr || equals == *e) continue;
          std::string name(*e, static_cast<size_t>(equals - *e));
          const char* got = os::process_env(name.c_str());
          ok = got != nullptr && std::strcmp(got, std::getenv(name.c_str())) == 0;
        }
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
