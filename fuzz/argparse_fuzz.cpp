// libFuzzer target for the argument parser: the input is an argument vector (elements split at
// NUL bytes, the first one the invocation). Any vector must give flags or an error whose text
// is well-formed UTF-8 and keeps the fixed layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "argparse/argparse.hpp"
#include "text/text.hpp"

namespace {

constexpr argparse::Flag FLAGS[] = {
    {"open", 'o', "open", "Open"},
    {"commit", 'c', "commit", "Commit"},
    {"repo", 'r', "repo", "Nothing", true},
};
constexpr std::string_view MEMBERS[] = {"open", "commit", "repo"};
constexpr argparse::Group GROUPS[] = {{"Args", MEMBERS}};
constexpr argparse::Command COMMAND{
    .name = "fuzz",
    .about = "About.",
    .version = "1.0",
    .styles = {.header = {},
               .error = {.bold = true, .fg = term::Color::Red},
               .usage = {},
               .literal = {},
               .placeholder = {},
               .valid = {},
               .invalid = {},
               .context = {}},
    .flags = FLAGS,
    .groups = GROUPS,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<const char*> argv;
  for (size_t start = 0; start <= input.size();) {
    argv.push_back(input.c_str() + start);
    size_t end = input.find('\0', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  auto result = argparse::parse(COMMAND, argv);
  if (result) return 0;
  const argparse::Error& error = result.error();
  std::string plain = error.text(false);
  if (!text::valid_utf8(plain) || plain.empty() || plain.back() != '\n') __builtin_trap();
  bool usage_error = error.exit_code() == 2;
  if (usage_error != (error.fd() == 2)) __builtin_trap();
  if (usage_error && plain.rfind("error: ", 0) != 0) __builtin_trap();
  if (usage_error && !plain.ends_with("\n\nFor more information, try '--help'.\n"))
    __builtin_trap();
  return 0;
}
