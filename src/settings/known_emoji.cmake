# The known-emoji table: every qualified emoji of Unicode's emoji-test.txt (Debian package unicode-data),
# generated at build time into the core library.
set(TOVREN_EMOJI_TEST_FILE /usr/share/unicode/emoji/emoji-test.txt CACHE FILEPATH "Unicode emoji-test.txt")
set(_known_emoji_table ${TOVREN_GENERATED_DIR}/tovren/known_emoji.inc)
add_custom_command(OUTPUT ${_known_emoji_table}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TOVREN_EMOJI_TEST_FILE} -DOUTPUT=${_known_emoji_table}
          -P ${CMAKE_CURRENT_LIST_DIR}/make_known_emoji.cmake
  DEPENDS ${TOVREN_EMOJI_TEST_FILE} ${CMAKE_CURRENT_LIST_DIR}/make_known_emoji.cmake
  COMMENT "Generating the known-emoji table"
  VERBATIM)
target_sources(tovren_core PRIVATE ${_known_emoji_table})
# Also made by a target of its own, which links nothing: a command of the core library alone would
# wait until the assets library is built.
add_custom_target(tovren_known_emoji_table DEPENDS ${_known_emoji_table})
