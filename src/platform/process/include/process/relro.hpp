// Read-only relocations for a statically linked position-independent program.
//
// Such a program relocates itself at start-up; the data that holds relocated addresses
// (vtables, function pointer tables, the GOT) must then become read-only, as the segment
// PT_GNU_RELRO asks. glibc's start-up does this; musl's static start-up does not.
#pragma once

namespace process {

/// Makes this program's PT_GNU_RELRO range read-only. Returns false when the range could not
/// be protected (the program has none counts as done). Linux only; elsewhere it does nothing.
[[nodiscard]] bool seal_relro();

}  // namespace process
