// The condensation step of the error report, on a given diagnostic rendering, so that it can be
// exercised on fixed texts as well as on real backtraces.
#pragma once

#include <string>
#include <string_view>

namespace lib_cli {

/// The frames of a diagnostic rendering's backtrace that lie in the tool's own sources.
///
/// Without a "Stack backtrace:" line the rendering is returned unchanged. Otherwise the lines
/// after that header are taken in pairs by position (1 and 2, 3 and 4, ...); a pair whose second
/// line contains "./src/" becomes two spaces, the first line without its leading frame number
/// (`^\s*\d+:\s*`, Unicode classes), a line feed, four spaces, the second line without leading
/// white space and a line feed. Other pairs, and a last line without a partner, are dropped.
/// Trailing white space of the result is removed.
std::string condense_backtrace(std::string_view rendering);

}  // namespace lib_cli
