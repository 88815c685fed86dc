/*
 * Checks how repository addresses are split into scheme, user, host, port and path, for URLs,
 * scp-like forms, local paths and remote helpers. One table holds accepted texts with their
 * expected parts and another holds malformed ones with the exact error, both run through
 * git::parse_url. The last test needs no fixed answers: it has git contact a fake ssh that records
 * its arguments, then rebuilds the same arguments from the parsed parts and compares them.
 */
#include "git/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support.hpp"

namespace {

using git::Scheme;
using std::nullopt;
using Opt = std::optional<std::string>;

struct UrlCase {
  std::string text;
  Scheme scheme;
  // An absent part is nullopt, which does not compare equal to an empty string, so the table tells
  // "no user" from "empty user".
  Opt user;
  // Brackets stay around an IPv6 address, "[::1]", but are dropped when they merely group a name
  // and port, as in "[host:2222]".
  Opt host;
  std::optional<unsigned> port;
  std::string path;
  bool scp_like = false;
};

const UrlCase URL_CASES[] = {
    // scp-like: the path is the text after the separating ':', kept as written
    {"git@github.com:owner/repo.git", Scheme::Ssh, "git", "github.com", nullopt, "owner/repo.git",
     true},
    {"github.com:owner/repo", Scheme::Ssh, nullopt, "github.com", nullopt, "owner/repo", true},
    {"git@github.com:/owner/repo.git", Scheme::Ssh, "git", "github.com", nullopt, "/owner/repo.git",
     true},
    {"host:~user/repo", Scheme::Ssh, nullopt, "host", nullopt, "~user/repo", true},
    {"host:", Scheme::Ssh, nullopt, "host", nullopt, "", true},
    {"foo:bar", Scheme::Ssh, nullopt, "foo", nullopt, "bar", true},
    {"a@b@host:p", Scheme::Ssh, "a@b", "host", nullopt, "p", true},
    {"[host:2222]:owner/repo", Scheme::Ssh, nullopt, "host", 2222u, "owner/repo", true},
    {"[Host]:p", Scheme::Ssh, nullopt, "host", nullopt, "p", true},
    {"user@[::1]:repo", Scheme::Ssh, "user", "[::1]", nullopt, "repo", true},
    {"a_b://x", Scheme::Ssh, nullopt, "a_b", nullopt, "//x", true},  // '_' is no scheme char
    // local paths: no ':' at all, or a '/' before the first ':'
    {"/srv/git/repo.git", Scheme::File, nullopt, nullopt, nullopt, "/srv/git/repo.git"},
    {"./foo:bar", Scheme::File, nullopt, nullopt, nullopt, "./foo:bar"},
    {"/a:b", Scheme::File, nullopt, nullopt, nullopt, "/a:b"},
    {"repo", Scheme::File, nullopt, nullopt, nullopt, "repo"},
    // ssh:// and its aliases keep the leading '/', except before '~'
    {"ssh://git@github.com/owner/repo.git", Scheme::Ssh, "git", "github.com", nullopt,
     "/owner/repo.git"},
    {"ssh+git://h/p", Scheme::Ssh, nullopt, "h", nullopt, "/p"},
    {"git+ssh://h/p", Scheme::Ssh, nullopt, "h", nullopt, "/p"},
    {"ssh://u@h:22/~x/y", Scheme::Ssh, "u", "h", 22u, "~x/y"},
    {"ssh://h:/x", Scheme::Ssh, nullopt, "h", nullopt, "/x"},
    {"ssh://a@b@h/x", Scheme::Ssh, "a@b", "h", nullopt, "/x"},
    {"ssh://[::1]:22/x", Scheme::Ssh, nullopt, "[::1]", 22u, "/x"},
    {"ssh://[Host:23]/x", Scheme::Ssh, nullopt, "host", 23u, "/x"},
    {"ssh://h%2Fevil/x%41", Scheme::Ssh, nullopt, "h", nullopt, "/evil/xA"},  // decoded first
    {"ssh://h/%00%zz", Scheme::Ssh, nullopt, "h", nullopt, "/%00%zz"},
    {"git://github.com/owner/repo.git", Scheme::Git, nullopt, "github.com", nullopt,
     "/owner/repo.git"},
    {"git://h:9418/~u", Scheme::Git, nullopt, "h", 9418u, "~u"},
    // http(s): user, password and port apart; escapes, query and fragment kept as written
    {"https://github.com/owner/repo", Scheme::Https, nullopt, "github.com", nullopt, "/owner/repo"},
    {"http://h", Scheme::Http, nullopt, "h", nullopt, "/"},
    {"https://u:p@GitHub.COM:8443/o/r.git", Scheme::Https, "u", "github.com", 8443u, "/o/r.git"},
    {"https://u@h/a%20b?q=1#f", Scheme::Https, "u", "h", nullopt, "/a%20b?q=1#f"},
    {"https://h?q", Scheme::Https, nullopt, "h", nullopt, "?q"},
    {"https://h/a@b", Scheme::Https, nullopt, "h", nullopt, "/a@b"},
    {"https://[::1]:8080/x", Scheme::Https, nullopt, "[::1]", 8080u, "/x"},
    // file:// ignores any host
    {"file:///srv/repo.git", Scheme::File, nullopt, nullopt, nullopt, "/srv/repo.git"},
    {"file://localhost/srv/repo", Scheme::File, nullopt, nullopt, nullopt, "/srv/repo"},
    // other schemes (names are case-sensitive) and remote helpers
    {"HTTPS://github.com/o/r", Scheme::Other, nullopt, "github.com", nullopt, "/o/r"},
    {"ftp://h/p", Scheme::Other, nullopt, "h", nullopt, "/p"},
    {"foo://", Scheme::Other, nullopt, nullopt, nullopt, "/"},
    {"persistent-https::https://h/p", Scheme::Other, nullopt, nullopt, nullopt, "https://h/p"},
    // host case: folded only for plain host characters
    {"https://GitHub.Com_x-y.*/p", Scheme::Https, nullopt, "github.com_x-y.*", nullopt, "/p"},
    {"https://GITHUB.COM%41/p", Scheme::Https, nullopt, "GITHUB.COM%41", nullopt, "/p"},
    {"ssh://G\xc3\xa9.COM/p", Scheme::Ssh, nullopt, "G\xc3\xa9.COM", nullopt, "/p"},
};

TEST(ParseUrl, FormsGiveSchemeUserHostPortAndPath) {
  for (const auto& c : URL_CASES) {
    SCOPED_TRACE(c.text);
    auto url = git::parse_url(c.text);
    // Stops the whole test at the first text that fails to parse, as the checks below read through
    // url.
    ASSERT_TRUE(url.has_value()) << url.error().message().str();
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->user, c.user);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->scp_like, c.scp_like);
  }
}

TEST(ParseUrl, KeepsSchemeNameAndPassword) {
  auto url = git::parse_url("ssh+git://u:secret@h/p");
  ASSERT_TRUE(url.has_value());
  // Both ssh+git and ssh map to Scheme::Ssh, so the spelling used can be recovered from
  // scheme_name alone.
  EXPECT_EQ(url->scheme_name, "ssh+git");
  EXPECT_EQ(url->password, "secret");
  EXPECT_EQ(git::parse_url("persistent-https::x")->scheme_name, "persistent-https");
}

TEST(ParseUrl, RawPathBytesSurvive) {
  // The explicit length is needed because the text holds a zero byte, where a plain C string would
  // end. The 12 bytes are 6 for "git@h:" and 6 for the path: 'o', '/', 'r', 0xff, 0x00 and 'x'.
  std::string text = std::string("git@h:o/r\xff\x00x", 12);
  auto url = git::parse_url(text);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->path, std::string("o/r\xff\x00x", 6));
}

// The port rows cover a non-digit, zero, a value above 65535 and 18446744073709551617, which is
// 2^64 + 1 and would wrap round to port 1 in unchecked 64-bit arithmetic.
TEST(ParseUrl, RejectsMalformedUrls) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "URL is empty"},
      {"ssh://h", "URL has no path"},
      {"git://h", "URL has no path"},
      {"file://", "URL has no path"},
      {"file://host", "URL has no path"},
      {"ssh:///p", "URL has no host"},
      {"ssh://u@/p", "URL has no host"},
      {"https://", "URL has no host"},
      {"https:///o/r", "URL has no host"},
      {"http://:80/x", "URL has no host"},
      {":p", "URL has no host"},
      {"git@:p", "URL has no host"},
      {"https://h:99999/x", "URL has an invalid port number"},
      {"https://h:8o/x", "URL has an invalid port number"},
      {"ssh://h:abc/x", "URL has an invalid port number"},
      {"https://h:18446744073709551617/x", "URL has an invalid port number"},
      {"https://ghe.corp.example:0/o/r", "URL has an invalid port number"},
      {"ssh://git@h:00/x", "URL has an invalid port number"},
      {"a[b:c]:p", "URL has an invalid host"},
      {"[::1:p", "URL has an unclosed '[' in its host"},
      {"https://[::1/x", "URL has an unclosed '[' in its host"},
      {"[a:b]", "URL has no path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = git::parse_url(c.text);
    // Asserted first, since error() may be read only when there is no value.
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(url.error().message().str(), c.message);
  }
}

// For SSH forms, the host (as written, before lower-casing), port and path that git itself hands
// to ssh are the oracle.
TEST(ParseUrl, SshFormsAgreeWithGit) {
  support::GitSandbox sandbox;
  std::string log = sandbox.dir() / "ssh-args";
  std::string script = sandbox.dir() / "fake-ssh";
  // The script writes one argument per line and then fails, so git gives up without any network
  // traffic.
  support::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + "'\nexit 1\n");
  ASSERT_EQ(support::run({"chmod", "+x", script}, sandbox.env()).status, 0);
  // Naming the variant keeps git from guessing it from the command, and settles the option style,
  // such as -p for the port.
  sandbox.env().set("GIT_SSH_COMMAND", script).set("GIT_SSH_VARIANT", "ssh");
  const char* texts[] = {"git@github.com:owner/repo.git",
                         "ssh://u@h:2222/~x/y",
                         "git+ssh://h%2Fa/b%41",
                         "[h:23]:p",
                         "ssh://[::1]:22/x",
                         "user@[fe80::1]:repo",
                         "h:/abs/path",
                         "ssh://h/p%20q",
                         "git@GitHub-Work:o/r.git",
                         "ssh://Work.Example%41/o/r",
                         "[Work:22]:o/r"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Otherwise a text for which git never starts ssh would be compared with the arguments of the
    // previous one.
    std::remove(log.c_str());
    // The command is bound to fail, because the script exits with 1; what matters is the log it
    // leaves.
    sandbox.try_git(sandbox.dir().path(), {"ls-remote", text});
    std::string args = support::read_file(log);
    auto url = git::parse_url(text);
    ASSERT_TRUE(url.has_value());
    // The lower-cased host would not do here: git passes "GitHub-Work" on with its capitals.
    std::string host = *url->host_as_written;
    // Drops the first and last character: "[::1]" has 5, so substr(1, 3) gives "::1".
    if (host.starts_with("[")) host = host.substr(1, host.size() - 2);  // ssh gets it bare
    std::string expected = "-o\nSendEnv=GIT_PROTOCOL\n";
    if (url->port) expected += "-p\n" + std::to_string(*url->port) + "\n";
    expected += (url->user ? *url->user + "@" : "") + host + "\n";
    // The remote command is a single argument with the path in single quotes. Git would escape a
    // quote inside the path, which this line does not, so the texts must not contain one.
    expected += "git-upload-pack '" + url->path + "'\n";
    EXPECT_EQ(args, expected);
  }
}

}  // namespace
