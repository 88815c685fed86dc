// A Windows command line from an argument vector. A Windows program receives one string and
// splits it itself; the C runtime (and CommandLineToArgvW) split it at blanks outside double
// quotes, take \" as a quote character and 2n backslashes before a quote as n. Each argument is
// quoted here so that this splitting gives it back whole, whatever it holds.
#pragma once

#include <string>
#include <vector>

namespace browser {

/// The command line whose splitting gives `words` back, each word its own argument. The first
/// word, the program, is quoted as the C runtime reads a program name (up to the next quote,
/// backslashes as they are): it cannot hold a quote, as no Windows file name can.
[[nodiscard]] std::wstring windows_command_line(const std::vector<std::wstring>& words);

}  // namespace browser
