# The tests that build for Windows, run under Wine on Linux through CMAKE_CROSSCOMPILING_EMULATOR
# (cmake/windows-cross/). The rest of the suite starts processes, makes repositories with git
# and reads POSIX files (tests/support/): it is not built for Windows yet.

# Tests shared with the other systems, unchanged.
foreach(test text/text_test term/term_test log/log_test error/budget_test memory/pool_test
             fs/path_test)
  string(REPLACE "/" "_" target ${test})
  add_executable(${target} ${test}.cpp)
  string(REGEX MATCH "^[a-z]+" library ${test})
  target_link_libraries(${target} PRIVATE qv_${library} GTest::gtest GTest::gtest_main)
  target_include_directories(${target} PRIVATE support)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endforeach()

# The matcher of Include globs, ours on every system (its comparison with fnmatch skips here).
add_executable(ssh_glob_match_test ssh/glob_match_test.cpp)
target_link_libraries(ssh_glob_match_test PRIVATE qv_ssh_internals GTest::gtest GTest::gtest_main)
gtest_discover_tests(ssh_glob_match_test DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)

# Tests of the Windows files themselves.
foreach(test env:qv_os_internals terminal:qv_term console:qv_term)
  string(REPLACE ":" ";" test ${test})
  list(GET test 0 name)
  list(GET test 1 library)
  add_executable(windows_${name}_test windows/${name}_test.cpp)
  target_link_libraries(windows_${name}_test PRIVATE ${library} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(windows_${name}_test DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endforeach()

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

# The file-system layer's Windows file.
add_executable(windows_fs_test windows/fs_test.cpp)
target_link_libraries(windows_fs_test PRIVATE qv_fs qv_text GTest::gtest GTest::gtest_main)
gtest_discover_tests(windows_fs_test DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)

# Owners and safe.directory on Windows.
add_executable(windows_trust_test windows/trust_test.cpp)
target_link_libraries(windows_trust_test PRIVATE qv_git_internals qv_fs qv_text GTest::gtest
                                                 GTest::gtest_main)
gtest_discover_tests(windows_trust_test DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)

# The argument vector, through a child started with a command line of the test's choosing.
add_executable(process_arguments_child process/arguments_child.cpp)
target_link_libraries(process_arguments_child PRIVATE qv_process)
add_executable(windows_arguments_test windows/arguments_test.cpp)
target_link_libraries(windows_arguments_test PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(windows_arguments_test
                           PRIVATE ARGUMENTS_CHILD="$<TARGET_FILE_NAME:process_arguments_child>")
add_dependencies(windows_arguments_test process_arguments_child)
gtest_discover_tests(windows_arguments_test DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)

# The browser opener: a stub browser, started through BROWSER and through the shell's open verb,
# writes the arguments it received.
add_executable(browser_stub windows/browser_stub.cpp)
target_link_options(browser_stub PRIVATE -municode)
add_executable(windows_browser_test windows/browser_test.cpp)
target_link_libraries(windows_browser_test PRIVATE qv_browser_internals GTest::gtest
                                                   GTest::gtest_main shell32)
add_dependencies(windows_browser_test browser_stub)
gtest_discover_tests(windows_browser_test DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)

# A program on a pseudo console: what start-up and term::write do there.
add_executable(windows_console_child windows/console_child.cpp)
target_link_libraries(windows_console_child PRIVATE qv_term)
# CreatePseudoConsole is declared for Windows 10 and later.
target_compile_definitions(windows_console_test PRIVATE _WIN32_WINNT=0x0A00 NTDDI_VERSION=0x0A000006)
target_compile_definitions(windows_console_test
                           PRIVATE CONSOLE_CHILD="$<TARGET_FILE_NAME:windows_console_child>")
add_dependencies(windows_console_test windows_console_child)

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
