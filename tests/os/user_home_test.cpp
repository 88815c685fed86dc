// The passwd reader behind `~user/` in configuration paths and behind the process's own home
// directory, which ssh takes from the account database instead of HOME.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "os/user_home.hpp"
#include "support.hpp"

namespace {

// One lookup by account name. `what` only labels a failure. A `home` of nullopt means that no line
// answers, which is a different result from an empty string, the answer for a line whose home
// field is there but empty.
struct Case {
  const char* what;
  const char* passwd;
  const char* user;
  std::optional<std::string> home;
};

// Each row passes the whole passwd text in as a string, so no row depends on the accounts of the
// machine that runs the test.
TEST(PasswdHome, FindsTheHomeFieldOfTheNamedAccountOnly) {
  const char* usual =
      "root:x:0:0:root:/root:/bin/bash\n"
      "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
      "alice:x:1000:1000:Alice A.,,,:/home/alice:/bin/zsh\n";
  // A line counts with six fields (the shell may be missing) or seven; five or eight rule it out.
  // In "too few fields" the first `short` line has five, so the search goes on to the second line
  // of that name and takes its sixth field, /home/s2.
  const Case cases[] = {
      {"first line", usual, "root", "/root"},
      {"middle line", usual, "daemon", "/usr/sbin"},
      {"gecos with commas", usual, "alice", "/home/alice"},
      {"unknown account", usual, "bob", std::nullopt},
      {"a prefix of a name is no name", usual, "ali", std::nullopt},
      {"a name is no prefix", usual, "alicex", std::nullopt},
      {"empty name", usual, "", std::nullopt},
      {"last line without line feed", "a:x:1:1::/h/a:/bin/sh\nb:x:2:2::/h/b:/bin/sh", "b", "/h/b"},
      {"missing shell field", "old:x:5:5:Old:/var/old\n", "old", "/var/old"},
      {"empty home field", "nohome:x:6:6:::/bin/sh\n", "nohome", ""},
      {"too few fields", "short:x:7:7:/home/short\nshort:x:7:7::/home/s2:/bin/sh\n", "short",
       "/home/s2"},
      {"too many fields", "many:x:1:1::/h/m:/bin/sh:extra\n", "many", std::nullopt},
      {"comment and blank lines", "# a comment\n\nc:x:1:1::/h/c:/bin/sh\n", "c", "/h/c"},
      {"NIS lines are skipped", "+nis:x:1:1::/h/nis:/bin/sh\n-nis:x:::::\n", "+nis", std::nullopt},
      {"first matching line wins", "d:x:1:1::/first:/bin/sh\nd:x:1:1::/second:/bin/sh\n", "d",
       "/first"},
      {"home with spaces", "e:x:1:1::/home/with space:/bin/sh\n", "e", "/home/with space"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(os::passwd_home(c.passwd, c.user), c.home) << c.what;
}

// The same rules for lines as in the search by name, but here the third field decides.
TEST(PasswdHome, FindsTheHomeFieldOfTheAccountWithTheUserId) {
  const char* usual =
      "root:x:0:0:root:/root:/bin/bash\n"
      "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
      "alice:x:1000:1000:Alice A.,,,:/home/alice:/bin/zsh\n";
  struct UidCase {
    const char* what;
    const char* passwd;
    unsigned long uid;
    std::optional<std::string> home;
  };
  // The id field is compared as a number and as a whole: 007 answers to 7, while 7x answers to
  // nothing and 100 does not find 1000. An empty id field is not 0, so the row that asks for 0
  // passes over `e` and gets the home of `f`.
  const UidCase cases[] = {
      {"root", usual, 0, "/root"},
      {"last line", usual, 1000, "/home/alice"},
      {"no such id", usual, 1001, std::nullopt},
      {"a prefix of an id is no id", usual, 100, std::nullopt},
      {"the group id is not the user id", "g:x:5:1000::/h/g:/bin/sh\n", 1000, std::nullopt},
      {"first matching line wins", "a:x:7:7::/first:/bin/sh\nb:x:7:7::/second:/bin/sh\n", 7,
       "/first"},
      {"leading zeros", "z:x:007:7::/h/z:/bin/sh\n", 7, "/h/z"},
      {"empty id field", "e:x::7::/h/e:/bin/sh\nf:x:0:0::/h/f:/bin/sh\n", 0, "/h/f"},
      {"id that is no number", "n:x:7x:7::/h/n:/bin/sh\n", 7, std::nullopt},
      {"too few fields", "s:x:9:9:/h/s\n", 9, std::nullopt},
      {"NIS lines are skipped", "+:x:3:3::/h/nis:/bin/sh\n", 3, std::nullopt},
  };
  for (const UidCase& c : cases)
    EXPECT_EQ(os::passwd_home_by_uid(c.passwd, c.uid), c.home) << c.what;
}

// The process's own home agrees with the account database as `getent` reads it, and HOME plays
// no part in it.
TEST(CurrentUserHome, IsTheAccountDatabasesNotHome) {
  support::Env env;
  env.set("PATH", "/usr/bin:/bin");
  auto r = support::run({"getent", "passwd", std::to_string(::getuid())}, env);
  // 127 is the status shells use for a command that was not found; without getent there is nothing
  // to compare with.
  if (r.status == 127) GTEST_SKIP() << "getent is not installed";
  // Stays nullopt when getent knows no entry for this user id; current_user_home must then return
  // nullopt too.
  std::optional<std::string> expected;
  if (r.status == 0) {
    std::string line = support::chomp(r.out);
    // Each round steps past one colon, so five rounds leave `start` at the sixth field. In
    // "a:x:1:1::/h/a:/bin/sh" it goes 2, 4, 6, 8, 9, and /h/a begins at 9.
    size_t start = 0;
    for (int field = 0; field < 5; ++field)
      start = line.find(':', start) + 1;
    expected = line.substr(start, line.find(':', start) - start);
  }
  // HOME now names a directory that differs from the account's own, so an answer taken from HOME
  // would not match `expected`.
  support::ScopedEnv scoped;
  scoped.set("HOME", "/nonexistent/elsewhere");
  EXPECT_EQ(os::current_user_home(), expected);
}

}  // namespace
