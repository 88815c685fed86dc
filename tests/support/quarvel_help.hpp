// quarvel's help screen as users see it when started as `quarvel` with colour off.
#pragma once

#include <string>

namespace support {

inline const std::string QUARVEL_HELP =
    "Generates GitHub URLs for the current repository or current commit.\n"
    "Automatically discovers the repository from the git remote and outputs the URL\n"
    "to stdout, or optionally opens it in your browser.\n"
    "\n"
    "Usage: quarvel [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -o, --open     Open in browser\n"
    "  -c, --commit   Output current commit's URL\n"
    "  -q, --quiet    Quiet output (warnings and errors only)\n"
    "  -h, --help     Print help\n"
    "  -V, --version  Print version\n";

}  // namespace support
