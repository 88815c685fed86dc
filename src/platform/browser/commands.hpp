// The commands a non-Apple system tries, in order, to show an address: those the user lists in
// the BROWSER environment variable, then the desktop's own openers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/budget.hpp"
#include "error/error.hpp"

namespace browser {

/// A program (searched on PATH when it has no '/') and its arguments, run without a shell.
using Command = std::vector<std::string>;

/// The kind of system the openers are chosen for.
enum class Desktop {
  Unix,     // a Linux or other Unix desktop
  Wsl,      // Linux running under Windows (WSL), which can hand addresses to Windows
  Windows,  // Windows itself: no opener commands; its shell's open verb comes after BROWSER
};

/// The commands for `address`. `browser_variable` is the value of BROWSER, if set: commands
/// separated by ':', each split into words on blanks (no quoting); in each word "%s" becomes
/// the address and "%%" becomes "%"; a command with no "%s" gets the address as its last
/// argument. Empty commands are skipped, and so is a command whose program word holds "%s"
/// (the program would then be named by the address). The openers of `desktop_openers` follow.
/// A variable with more commands than BROWSER_COMMANDS allows is refused whole: none of it is
/// tried, and neither are the openers, which come only after all of it.
[[nodiscard]] err::Result<std::vector<Command>> browser_commands(
    std::optional<std::string_view> browser_variable, std::string_view address, Desktop desktop);

/// The commands of BROWSER tried at most. Each that is not found costs a process start (a
/// fraction of a millisecond); a real BROWSER lists one or a few.
inline constexpr err::Bound BROWSER_COMMANDS{"try", 64, "commands from BROWSER"};

/// The system's openers for `address`, each taking it as its last argument: xdg-open,
/// gio open, sensible-browser, x-www-browser, www-browser. Under WSL wslview and then Windows'
/// explorer.exe come first; explorer.exe only for an https address made of letters, digits
/// and "-._~/:%", because it reads a comma, a quote or a blank in its command line as the
/// start of one of its own switches or of another path. On Windows none: the shell opens the
/// address itself (browser_windows.cpp).
std::vector<Command> desktop_openers(std::string_view address, Desktop desktop);

}  // namespace browser
