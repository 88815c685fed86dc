// The commands a non-Apple system tries, in order, to show an address: those the user lists in
// the BROWSER environment variable, then xdg-open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

/// A program (searched on PATH when it has no '/') and its arguments, run without a shell.
using Command = std::vector<std::string>;

/// The commands for `address`. `browser_variable` is the value of BROWSER, if set: commands
/// separated by ':', each split into words on blanks (no quoting); in each word "%s" becomes
/// the address and "%%" becomes "%"; a command with no "%s" gets the address as its last
/// argument. Empty commands are skipped, and so is a command whose program word holds "%s"
/// (the program would then be named by the address). The list always ends with
/// {"xdg-open", address}.
std::vector<Command> browser_commands(std::optional<std::string_view> browser_variable,
                                      std::string_view address);

}  // namespace browser
