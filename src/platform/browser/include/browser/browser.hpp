// Opening an address in the user's web browser.
//
// The address is parsed as an absolute URL (url.hpp) and its canonical text is what is handed
// over. On Apple platforms the user's default application for https is asked through Launch
// Services, with Safari as the fallback (launch_services.hpp). Elsewhere the commands of the
// BROWSER environment variable are tried in order, then the desktop's openers (xdg-open and
// the others of commands.hpp; under WSL first those that hand the address to Windows). Each is
// started directly, without a shell, with standard input on /dev/null and standard output and
// error inherited, until one starts. Nothing waits for the browser.
#pragma once

#include <string_view>

#include "error/error.hpp"

namespace browser {

/// Asks the system to show `address` in a browser. Succeeds once a launch has been accepted
/// (Launch Services' status 0, or a program started); fails with a one-line message otherwise:
/// "invalid URL: {reason}", the Launch Services messages of launch_services.hpp, or on other
/// systems "failed to start browser: no program found (tried {programs}; set BROWSER to a
/// browser command)" when none of the programs exists, else "failed to start browser:
/// {program}: {system error text} (os error {number})" for the first that exists but failed.
[[nodiscard]] err::Result<void> open(std::string_view address);

}  // namespace browser
