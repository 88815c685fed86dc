// The canonical form of absolute URLs handed to the browser, and the texts refused.
#include "browser/url.hpp"

#include <gtest/gtest.h>

namespace {

struct Canonical {
  std::string input;
  std::string expected;
};

TEST(UrlTest, SerialisesTheCanonicalForm) {
  const Canonical cases[] = {
      {"https://github.com/owner/repo", "https://github.com/owner/repo"},
      {"https://github.com/o/r/commit/0123456789abcdef0123456789abcdef01234567",
       "https://github.com/o/r/commit/0123456789abcdef0123456789abcdef01234567"},
      // Scheme and host lower-cased, path case kept.
      {"HTTPS://GitHub.COM/Owner/Repo", "https://github.com/Owner/Repo"},
      // Empty path of a special scheme.
      {"https://github.com", "https://github.com/"},
      {"https://github.com?q#f", "https://github.com/?q#f"},
      // Default ports dropped, others kept without leading zeros, empty port dropped.
      {"https://h:443/a", "https://h/a"},
      {"http://h:0080/", "http://h/"},
      {"https://h:08443", "https://h:8443/"},
      {"https://h:/a", "https://h/a"},
      // Surrounding blanks trimmed; tabs and line breaks removed anywhere.
      {"  https://h/a\tb\n \r", "https://h/ab"},
      // Percent-encoding per component; '%' already present is kept.
      {"https://h/a b\"<>`{}%41?q a'\"<>#f g`<",
       "https://h/a%20b%22%3C%3E%60%7B%7D%41?q%20a%27%22%3C%3E#f%20g%60%3C"},
      {"https://h/caf\xc3\xa9\x7f", "https://h/caf%C3%A9%7F"},
      // Backslashes count as slashes in special schemes; extra slashes before the host skipped.
      {"https:\\\\h\\a\\b", "https://h/a/b"},
      {"https:h/x", "https://h/x"},
      // Userinfo: the last '@' ends it; the password's '@' is encoded; empty password dropped.
      {"https://user:pa@ss@h/", "https://user:pa%40ss@h/"},
      {"https://user:@h/", "https://user@h/"},
      {"https://[::1]:8080/x", "https://[::1]:8080/x"},
      {"https://[::1]", "https://[::1]/"},
      {"file:///Applications/Safari.app/", "file:///Applications/Safari.app/"},
      {"file://localhost/x", "file:///x"},
      // Non-special schemes: host and opaque path kept as written.
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"Foo://Host/p?x'y", "foo://Host/p?x'y"},
  };
  for (const auto& c : cases) {
    auto url = browser::parse_url(c.input);
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error().message().str();
    EXPECT_EQ(url->serialize(), c.expected) << c.input;
  }
}

TEST(UrlTest, RefusesTextThatIsNotAnAbsoluteUrl) {
  const Canonical cases[] = {
      {"", "invalid URL: relative URL without a base"},
      {"github.com/o/r", "invalid URL: relative URL without a base"},
      {"/o/r", "invalid URL: relative URL without a base"},
      {"1http://h/", "invalid URL: relative URL without a base"},
      {"-https://h/", "invalid URL: relative URL without a base"},
      {"https://", "invalid URL: empty host"},
      {"https://user@/x", "invalid URL: empty host"},
      {"https://h:65536/", "invalid URL: invalid port number"},
      {"https://h:8a/", "invalid URL: invalid port number"},
      {"https://h:+8/", "invalid URL: invalid port number"},
      {"https://a b/", "invalid URL: invalid host"},
      {"https://h%41/", "invalid URL: invalid host"},
      {"https://caf\xc3\xa9/", "invalid URL: invalid host"},
      {"https://[zz]/", "invalid URL: invalid IPv6 address"},
      {"https://[::1]x/", "invalid URL: invalid IPv6 address"},
      {"file://h:80/", "invalid URL: invalid file host"},
  };
  for (const auto& c : cases) {
    auto url = browser::parse_url(c.input);
    ASSERT_FALSE(url.has_value()) << c.input << " -> " << url->serialize();
    EXPECT_EQ(url.error().message().str(), c.expected) << c.input;
  }
}

}  // namespace
