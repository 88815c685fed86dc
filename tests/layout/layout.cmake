# The include rule and the dependency graph, each tried on a case the build must refuse.
#
# Each forbidden_* source is compiled as an object library of its own, outside `all`, linked
# with what the library in question links; the test builds it and passes only when the
# compiler stops at the include (the header is not found). allowed_internals shows the same
# include compiling where it is allowed.
set(layout_cases
    "forbidden_private_header\;qv_lib_cli\;qv_git"
    "forbidden_reader_from_ssh\;qv_ssh"
    "forbidden_from_text\;qv_text")
foreach(case ${layout_cases})
  list(GET case 0 name)
  list(SUBLIST case 1 -1 libs)
  add_library(layout_${name} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(layout_${name} PRIVATE ${libs})
  add_test(NAME Layout.${name}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layout_${name})
  set_tests_properties(Layout.${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "No such file or directory|file not found"
    RESOURCE_LOCK layout_build)
endforeach()
add_executable(layout_allowed_internals ${CMAKE_CURRENT_LIST_DIR}/allowed_internals.cpp)
target_link_libraries(layout_allowed_internals PRIVATE qv_git_internals)
add_test(NAME Layout.allowed_internals COMMAND layout_allowed_internals)

# quarvel_library() refuses an arrow that cmake/layout.cmake does not list.
add_test(NAME Layout.forbidden_dependency
         COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/arrow
                 -B ${CMAKE_CURRENT_BINARY_DIR}/layout-arrow -DQUARVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR})
set_tests_properties(Layout.forbidden_dependency PROPERTIES
  PASS_REGULAR_EXPRESSION "qv_ssh may not use qv_git")

# The rules checked once the whole graph is known: a link that nothing includes, a PUBLIC link
# that no public header needs, and a use reached through a PUBLIC link past the table.
set(layout_rules
    "unused\;qv_argparse links qv_term, but none of its files includes a header of qv_term"
    "public\;qv_argparse links qv_term PUBLIC, but none of its public headers includes a header of qv_term"
    "reach\;qv_lib_cli reaches qv_fs through a PUBLIC link, but cmake/layout.cmake does not let it use qv_fs")
foreach(rule ${layout_rules})
  list(GET rule 0 case)
  list(GET rule 1 expected)
  add_test(NAME Layout.rule_${case}
           COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/rules
                   -B ${CMAKE_CURRENT_BINARY_DIR}/layout-rules-${case}
                   -DQUARVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DCASE=${case})
  # CMake wraps its messages: the expected text is matched with any white space between words.
  string(REPLACE " " "[ \n]+" expected_pattern "${expected}")
  set_tests_properties(Layout.rule_${case} PROPERTIES PASS_REGULAR_EXPRESSION "${expected_pattern}")
endforeach()
add_test(NAME Layout.rule_allowed
         COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/rules
                 -B ${CMAKE_CURRENT_BINARY_DIR}/layout-rules-allowed
                 -DQUARVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DCASE=allowed)
