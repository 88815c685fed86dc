# The test of a macOS cross-build: its executable cannot run here, so check_macho.cmake inspects
# it (CPU type, minimum macOS, the libraries it loads) with llvm-objdump.
find_program(QUARVEL_LLVM_OBJDUMP NAMES llvm-objdump REQUIRED)
string(REGEX MATCH "macos\\.(.*)$" minos "${QUARVEL_MACOS_TARGET}")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(cpu ARM64)
else()
  set(cpu X86_64)
endif()
enable_testing()
add_test(NAME MachO.${CMAKE_SYSTEM_PROCESSOR}
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QUARVEL_LLVM_OBJDUMP} -DBINARY=$<TARGET_FILE:quarvel>
                 -DCPU=${cpu} -DMINOS=${CMAKE_MATCH_1}
                 -P ${CMAKE_CURRENT_LIST_DIR}/check_macho.cmake)
