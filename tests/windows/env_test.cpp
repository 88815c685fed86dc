// The environment on Windows: UTF-16 values read as UTF-8 (WTF-8 for an unpaired surrogate,
// which env_unicode takes as absent), set against unset and empty, and the conversions both
// ways.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "os/env.hpp"
#include "os/wide.hpp"

namespace {

// Process variables are set through SetEnvironmentVariableW and read back through the os
// functions, so UTF-16 goes in and UTF-8 is compared. A table drives both readers over the same
// values; their expected results differ just where a surrogate has no partner. Another test holds
// a returned pointer across a change of its variable, and the last one checks widen and narrow on
// plain strings, without the environment. Variables belong to the whole process, so the tests end
// by removing those they set.
struct Case {
  const char* what;
  const wchar_t* value;  // nullptr: unset
  std::optional<std::string> raw;
  std::optional<std::string> unicode;
};

TEST(WindowsEnv, ValuesAreReadAsUtf8) {
  const std::wstring long_value(300, L'x');  // more than the first buffer holds
  const Case cases[] = {
      {"unset", nullptr, std::nullopt, std::nullopt},
      {"empty", L"", "", ""},
      {"ASCII", L"C:\\Users\\alice", "C:\\Users\\alice", "C:\\Users\\alice"},
      {"two-byte", L"C:\\Users\\J\u00f6rg", "C:\\Users\\J\xc3\xb6rg", "C:\\Users\\J\xc3\xb6rg"},
      {"three-byte", L"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"surrogate pair", L"\xd83d\xde00", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"unpaired high surrogate", L"a\xd800z", "a\xed\xa0\x80z", std::nullopt},
      {"unpaired low surrogate", L"\xdc00", "\xed\xb0\x80", std::nullopt},
      {"longer than the first buffer", long_value.c_str(), std::string(300, 'x'),
       std::string(300, 'x')},
  };
  for (const Case& c : cases) {
    // The names differ, so that no value read before stands in for another.
    const std::string name = std::string("QUARVEL_TEST_") + std::to_string(&c - cases);
    // Copying char by char into wchar_t is a correct conversion here because the name is pure
    // ASCII.
    const std::wstring wide_name(name.begin(), name.end());
    // A null value removes the variable, which is how the "unset" row differs from the empty
    // string.
    ASSERT_TRUE(::SetEnvironmentVariableW(wide_name.c_str(), c.value)) << c.what;
    auto raw = os::env(name.c_str());
    auto unicode = os::env_unicode(name.c_str());
    EXPECT_EQ(raw ? std::optional<std::string>(*raw) : std::nullopt, c.raw) << c.what;
    EXPECT_EQ(unicode ? std::optional<std::string>(*unicode) : std::nullopt, c.unicode) << c.what;
    ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  }
}

TEST(WindowsEnv, AValueReadStaysValidAfterTheVariableChanges) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QUARVEL_TEST_KEPT", L"first"));
  const char* first = os::process_env("QUARVEL_TEST_KEPT");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QUARVEL_TEST_KEPT", L"second"));
  const char* second = os::process_env("QUARVEL_TEST_KEPT");
  ASSERT_NE(second, nullptr);
  // Compared only after the second read: a reader that reused one buffer for both values would
  // show "second" here.
  EXPECT_STREQ(first, "first");
  EXPECT_STREQ(second, "second");
  ::SetEnvironmentVariableW(L"QUARVEL_TEST_KEPT", nullptr);
}

TEST(WindowsWide, WidenUndoesNarrowAndReplacesInvalidBytes) {
  // The last text has the low surrogate before the high one, so they form no pair and each must
  // survive alone.
  const std::wstring round_trips[] = {
      L"", L"plain", L"J\u00f6rg", L"\u65e5\u672c", L"\xd83d\xde00", L"a\xd800z", L"\xdc00\xd800"};
  for (const std::wstring& text : round_trips)
    EXPECT_EQ(os::widen(os::narrow(text)), text);
  struct Invalid {
    const char* bytes;
    const wchar_t* wide;
  };
  // Each byte that starts no valid sequence gives its own U+FFFD: after E0 the byte 80 is out of
  // range, so E0, 80 and AF become three.
  const Invalid invalid[] = {
      {"\xff", L"\xfffd"},
      {"a\xc3", L"a\xfffd"},          // cut short
      {"\xc0\xaf", L"\xfffd\xfffd"},  // overlong
      {"\xe0\x80\xaf", L"\xfffd\xfffd\xfffd"},
      {"\xf4\x90\x80\x80", L"\xfffd\xfffd\xfffd\xfffd"},  // past U+10FFFF
  };
  for (const Invalid& c : invalid)
    EXPECT_EQ(os::widen(c.bytes), c.wide) << c.bytes;
}

}  // namespace
