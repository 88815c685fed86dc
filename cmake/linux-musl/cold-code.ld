/* Added to lld's own layout (INSERT): the code that only error reports with a backtrace run
   goes after all other code: our capture and rendering (section .text.backtrace, see
   src/platform/error/backtrace.cpp) and libbacktrace, the symboliser, with its read-only data.
   Between the functions that start-up and ordinary runs execute, it would spread them over
   more pages. Used by the musl release, whose linker takes no symbol ordering file
   (src/platform/error/CMakeLists.txt). */
SECTIONS {
  .text.backtrace : { *(.text.backtrace) *libbacktrace.a:*(.text .text.*) }
  .rodata.backtrace : { *libbacktrace.a:*(.rodata .rodata.*) }
} INSERT AFTER .fini;
