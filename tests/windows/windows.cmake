# The tests that build for Windows, run under Wine on Linux through CMAKE_CROSSCOMPILING_EMULATOR
# (cmake/windows-cross/). The rest of the suite starts processes, makes repositories with git
# and reads POSIX files (tests/support/): it is not built for Windows yet.

# One test program (one static link and one listing under Wine, not one per file): the tests
# shared with the other systems, unchanged, and those of the Windows files themselves. The
# matcher of Include globs is ours on every system (its comparison with fnmatch skips here).
add_executable(windows_tests
  text/text_test.cpp term/term_test.cpp log/log_test.cpp error/budget_test.cpp
  memory/pool_test.cpp fs/path_test.cpp ssh/glob_match_test.cpp
  windows/env_test.cpp windows/terminal_test.cpp windows/console_test.cpp windows/fs_test.cpp
  windows/trust_test.cpp windows/arguments_test.cpp windows/browser_test.cpp)
target_link_libraries(windows_tests PRIVATE qv_text qv_term qv_log qv_error qv_memory qv_fs
                      qv_ssh_internals qv_os_internals qv_git_internals qv_browser_internals
                      GTest::gtest GTest::gtest_main shell32)
target_include_directories(windows_tests PRIVATE support)
gtest_discover_tests(windows_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)

# The children the tests start: one run with a command line of the test's choosing, which
# reports its argument vector; a stub browser, started through BROWSER and through the shell's
# open verb, which writes the arguments it received; a program on a pseudo console, which shows
# what start-up and term::write do there.
add_executable(process_arguments_child process/arguments_child.cpp)
target_link_libraries(process_arguments_child PRIVATE qv_process)
add_executable(browser_stub windows/browser_stub.cpp)
target_link_options(browser_stub PRIVATE -municode)
add_executable(windows_console_child windows/console_child.cpp)
target_link_libraries(windows_console_child PRIVATE qv_term)
add_dependencies(windows_tests process_arguments_child browser_stub windows_console_child)
target_compile_definitions(windows_tests
                           PRIVATE ARGUMENTS_CHILD="$<TARGET_FILE_NAME:process_arguments_child>"
                                   CONSOLE_CHILD="$<TARGET_FILE_NAME:windows_console_child>")
# CreatePseudoConsole is declared for Windows 10 and later.
set_source_files_properties(windows/console_test.cpp PROPERTIES COMPILE_DEFINITIONS
                            "_WIN32_WINNT=0x0A00;NTDDI_VERSION=0x0A000006")

# The program's import table. Its binary is what users run; it must start on a plain Windows.
if(QUARVEL_OBJDUMP)
  add_test(NAME WindowsImports.OnlySystemDlls
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QUARVEL_OBJDUMP} -DPROGRAM=$<TARGET_FILE:quarvel>
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/imports.cmake)
  # The .zip of this build, as `./dev package` makes it from the release preset.
  add_test(NAME WindowsPackage.ZipHoldsTheStrippedProgram
           COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND}
                   -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake -DOBJDUMP=${QUARVEL_OBJDUMP}
                   -DPROGRAM=$<TARGET_FILE:quarvel>
                   -DMANUAL=$<TARGET_EXISTS:quarvel_manual_text>
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/windows-package -DWINE=${QUARVEL_WINE}
                   -DWINEPREFIX=${QUARVEL_WINEPREFIX}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/package.cmake)
endif()

# The program under Wine in repositories the Linux git makes: Windows paths, `.git` files and
# worktrees in Windows forms, the configuration's Windows locations, a repository at a drive's
# root (repositories.cmake). Wine and git are both needed.
find_program(QUARVEL_HOST_GIT git NO_CMAKE_FIND_ROOT_PATH)
if(QUARVEL_WINE AND QUARVEL_HOST_GIT)
  add_test(NAME WindowsRepositories.UnderWine
           COMMAND ${CMAKE_COMMAND} -DQUARVEL=$<TARGET_FILE:quarvel> -DWINE=${QUARVEL_WINE}
                   -DWINEPREFIX=${QUARVEL_WINEPREFIX}
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/windows-repositories
                   -DBACKTRACES=$<BOOL:${QUARVEL_STACKTRACE_BACKEND}>
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/repositories.cmake)
  set_tests_properties(WindowsRepositories.UnderWine PROPERTIES TIMEOUT 600)
endif()
