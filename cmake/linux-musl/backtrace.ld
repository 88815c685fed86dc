/* What the backtraces of error reports ask of the musl release's layout, added to lld's own
   layout (INSERT; src/platform/error/CMakeLists.txt links it into the programs that capture):

   - The code that only a report with a backtrace runs goes after all other code: our capture
     and rendering (section .text.backtrace, see src/platform/error/backtrace.cpp) and
     libbacktrace, the symboliser, with its read-only data. Between the functions that start-up
     and ordinary runs execute, it would spread them over more pages (this linker takes no
     symbol ordering file).
   - Of the debug information only what libbacktrace reads stays: the line tables, the
     functions and inlined calls with their address ranges, their names, and the symbol table.
     Variable locations (.debug_loc) and the debuggers' copy of the unwind tables (.debug_frame,
     the unwinder reads .eh_frame) go; the rest is compressed (--compress-debug-sections). */
SECTIONS {
  .text.backtrace : { *(.text.backtrace) *libbacktrace.a:*(.text .text.*) }
  .rodata.backtrace : { *libbacktrace.a:*(.rodata .rodata.*) }
  /DISCARD/ : { *(.debug_loc) *(.debug_frame) }
} INSERT AFTER .fini;
