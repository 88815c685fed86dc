# GoogleTest compiled from its sources (QUARVEL_GTEST_SOURCE_DIR, e.g. Debian's
# /usr/src/googletest) as part of this build, with this build's compiler, C++ library and flags:
# for the toolchains whose C++ library is not the one a packaged GoogleTest was built against
# (zig's musl and libc++, clang with libc++). Only gtest and gtest_main, as GTest::gtest and
# GTest::gtest_main, the names find_package(GTest) gives.
set(gtest_dir "${QUARVEL_GTEST_SOURCE_DIR}/googletest")
if(NOT EXISTS "${gtest_dir}/src/gtest-all.cc")
  message(FATAL_ERROR "QUARVEL_GTEST_SOURCE_DIR: no GoogleTest sources in ${gtest_dir}")
endif()
add_library(qv_gtest STATIC EXCLUDE_FROM_ALL "${gtest_dir}/src/gtest-all.cc")
add_library(qv_gtest_main STATIC EXCLUDE_FROM_ALL "${gtest_dir}/src/gtest_main.cc")
foreach(target qv_gtest qv_gtest_main)
  target_include_directories(${target} SYSTEM PUBLIC "${gtest_dir}/include")
  target_include_directories(${target} PRIVATE "${gtest_dir}")
  # Not our code: its warnings are not ours to fix, and it uses the GNU extensions freely.
  target_compile_options(${target} PRIVATE -w -D_GNU_SOURCE ${QUARVEL_TEST_CODE_OPT})
endforeach()
target_link_libraries(qv_gtest_main PUBLIC qv_gtest)
add_library(GTest::gtest ALIAS qv_gtest)
add_library(GTest::gtest_main ALIAS qv_gtest_main)
set(GTest_FOUND TRUE)
