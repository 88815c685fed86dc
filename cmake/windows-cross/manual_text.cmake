# The manual page as plain text, for the Windows package (Windows has no man): mandoc's ASCII
# rendering with its overstrikes (bold as c BS c, underline as _ BS c) taken out.
#
#   cmake -DMANDOC=<mandoc> -DINPUT=<quarvel.1> -DOUTPUT=<quarvel.txt> -P manual_text.cmake
execute_process(COMMAND "${MANDOC}" -T ascii -O width=78 "${INPUT}" OUTPUT_VARIABLE text
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${MANDOC} -T ascii ${INPUT} failed: ${errors}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
