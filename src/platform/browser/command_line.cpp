#include "command_line.hpp"

#include <cstddef>

namespace browser {

std::wstring windows_command_line(const std::vector<std::wstring>& words) {
  std::wstring line;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::wstring& word = words[i];
    if (i == 0) {
      line += L'"' + word + L'"';
      continue;
    }
    line += L' ';
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += word;
      continue;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : word) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled and the quote escaped; elsewhere they are
      // literal.
      line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      line += c;
      backslashes = 0;
    }
    // Before the closing quote, backslashes are doubled, or the quote would be taken as theirs.
    line.append(2 * backslashes, L'\\');
    line += L'"';
  }
  return line;
}

}  // namespace browser
