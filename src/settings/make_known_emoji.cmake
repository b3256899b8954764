# cmake -DINPUT=emoji-test.txt -DOUTPUT=known_emoji.inc -P make_known_emoji.cmake
# Writes one C++ string literal per emoji (fully-qualified, minimally-qualified and unqualified forms;
# lone components such as skin-tone modifiers are left out).
file(READ "${INPUT}" content)
string(REGEX MATCHALL "(fully-qualified|minimally-qualified|unqualified) +# [^ \n]+ E[0-9]" entries "${content}")
set(body "// Generated from ${INPUT}.\n")
set(count 0)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[a-z-]+ +# ([^ ]+) E[0-9]$" "\\1" emoji "${entry}")
  string(APPEND body "\"${emoji}\",\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count LESS 1000)
  message(FATAL_ERROR "${INPUT} holds only ${count} emoji")
endif()
file(WRITE "${OUTPUT}" "${body}")
