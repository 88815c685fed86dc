# Messages can be made only of literals, numbers and outside text in a shown form
# (text/message.hpp). Each case of message_refusals.cpp is compiled as an object library of
# its own, outside `all`; its test builds it and passes only when the compiler stops at the
# line marked "refused here" (the compiler quotes that line in its diagnostic). The same file
# without a case is a program of the build, and runs: the allowed forms compile and escape.
set(message_refusals
    1 std_string 2 string_view 3 literal_plus_string 4 message_plus_string 5 char_pointer
    6 mutable_buffer 7 runtime_literal 8 control_in_literal 9 log_string 10 log_string_view
    11 context_string 12 character 13 control_in_message_literal 14 control_in_log_literal
    15 local_array 16 control_in_appended_literal)
while(message_refusals)
  list(POP_FRONT message_refusals number name)
  add_library(refused_message_${name} OBJECT EXCLUDE_FROM_ALL
              ${CMAKE_CURRENT_LIST_DIR}/message_refusals.cpp)
  target_link_libraries(refused_message_${name} PRIVATE qv_error qv_log)
  target_compile_definitions(refused_message_${name} PRIVATE REFUSED_CASE=${number})
  add_test(NAME MessageRefusal.${name}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target refused_message_${name})
  # A Literal's check (which every string literal of a message goes through) stops compilation
  # inside message.hpp, by calling a function that cannot run in constant evaluation; the
  # diagnostic names it.
  if(name MATCHES "^control_in_")
    set(marker "control_character_in_a_message_literal")
  else()
    set(marker "refused here")
  endif()
  set_tests_properties(MessageRefusal.${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "${marker}"
    RESOURCE_LOCK refusal_build)
endwhile()
add_executable(message_allowed ${CMAKE_CURRENT_LIST_DIR}/message_refusals.cpp)
target_link_libraries(message_allowed PRIVATE qv_error qv_log)
add_test(NAME MessageRefusal.allowed_forms COMMAND message_allowed)

# The code-point tables of the text library are the generator's output for the Unicode data
# installed here (skipped where there is none).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME Text.unicode_tables_generated
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/src/platform/text/make_unicode_tables.py
                   --check ${CMAKE_SOURCE_DIR}/src/platform/text/unicode_tables.hpp)
  set_tests_properties(Text.unicode_tables_generated PROPERTIES SKIP_RETURN_CODE 77)
endif()
