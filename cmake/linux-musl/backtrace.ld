/* What the backtraces of error reports ask of the musl release's layout, added to lld's own
   layout (INSERT; src/platform/error/CMakeLists.txt links it into the programs that capture):

   - The code that only a report with a backtrace runs goes after all other code: our capture
     and rendering (section .text.backtrace, see src/platform/error/backtrace.cpp) and
     libbacktrace, the symboliser, with its read-only data. Between the functions that start-up
     and ordinary runs execute, it would spread them over more pages (this linker takes no
     symbol ordering file: hot-text.ld, included before this script, puts those functions
     ahead of .text, and this goes after it).
   - Of the debug information only what the report shows stays: the line tables, functions and
     inlined calls of our own code (compiled with -g1), with the symbol table for the names of
     every frame. zig builds its runtime archives (musl's libc.a, libc++, libc++abi, libunwind,
     compiler-rt) with full debug information, and Debian's libbacktrace.a carries some: theirs
     goes, as their frames are not reported (a glibc build has none for libstdc++ either). So
     do variable locations (.debug_loc) and the debuggers' copy of the unwind tables
     (.debug_frame; the unwinder reads .eh_frame). The rest is compressed
     (--compress-debug-sections=zlib, which libbacktrace reads). */
SECTIONS {
  .text.backtrace : { *(.text.backtrace) *libbacktrace.a:*(.text .text.*) }
  .rodata.backtrace : { *libbacktrace.a:*(.rodata .rodata.*) }
  /DISCARD/ : {
    *(.debug_loc) *(.debug_frame)
    *libc.a:*(.debug_*) *libc++.a:*(.debug_*) *libc++abi.a:*(.debug_*) *libunwind.a:*(.debug_*)
    *libcompiler_rt.a:*(.debug_*) *libbacktrace.a:*(.debug_*)
  }
} INSERT AFTER .text;
