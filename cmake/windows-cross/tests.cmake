# The test of a Windows cross-build that runs nowhere here (aarch64): check_pe.cmake inspects
# its program (machine, kind, imports) with llvm-readobj and llvm-objdump.
find_program(QUARVEL_LLVM_READOBJ NAMES llvm-readobj REQUIRED)
find_program(QUARVEL_LLVM_OBJDUMP NAMES llvm-objdump REQUIRED)
enable_testing()
add_test(NAME PE.${CMAKE_SYSTEM_PROCESSOR}
         COMMAND ${CMAKE_COMMAND} -DREADOBJ=${QUARVEL_LLVM_READOBJ}
                 -DOBJDUMP=${QUARVEL_LLVM_OBJDUMP} -DPROGRAM=$<TARGET_FILE:quarvel>
                 -DMACHINE=ARM64 -P ${CMAKE_CURRENT_LIST_DIR}/check_pe.cmake)
