// The tool's logger: every record that passes the level filter is one line on standard output,
// styled by level.
#pragma once

namespace logger {

/// Installs the logger and sets the level: Warn when `quiet`, else Info; Debug when the
/// environment variable DEBUG is present.
void init(bool quiet);

}  // namespace logger
