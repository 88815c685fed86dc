// The passwd reader behind `~user/` in configuration paths.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "os/user_home.hpp"

namespace {

struct Case {
  const char* what;
  const char* passwd;
  const char* user;
  std::optional<std::string> home;
};

TEST(PasswdHome, FindsTheHomeFieldOfTheNamedAccountOnly) {
  const char* usual =
      "root:x:0:0:root:/root:/bin/bash\n"
      "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
      "alice:x:1000:1000:Alice A.,,,:/home/alice:/bin/zsh\n";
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

}  // namespace
