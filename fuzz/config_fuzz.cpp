// Feeds arbitrary bytes to the configuration file parser, and the glob matcher of conditional
// includes with the input split into a pattern and a text. What an error says must be safe to
// show on a terminal. Parsed, any text is stored in at most about twice its size, and names are
// kept lower-case.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_files.hpp"
#include "git/config.hpp"
#include "git/config/config_parse.hpp"
#include "git/config/wildmatch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = git::detail::parse_config_lines(text, "fuzz", git::ConfigScope::Local, false);
  fuzz::expect_safe(parsed);
  if (parsed) {
    if (parsed->sections.stored_bytes() > 2 * size + 64) __builtin_trap();
    // Names are kept lower-case, as lookups spell them. (A name may be empty: under a
    // subsection with a NUL byte, Git itself lists a variable such as "a.=1".)
    for (const auto& s : parsed->sections)
      for (const auto& e : s.entries)
        for (char c : e.name)
          if (c >= 'A' && c <= 'Z') __builtin_trap();
  }
  size_t cut = text.find('\n');
  if (cut != std::string_view::npos && cut < 256)
    (void)git::detail::wildmatch(text.substr(0, cut), text.substr(cut + 1), size % 2 == 0);
  return 0;
}
