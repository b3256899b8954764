# The emoji table of the picker, the suggestions and the reaction labels: every fully-qualified emoji
# of Unicode's emoji-test.txt (Debian package unicode-data) with its CLDR short name, and the GitHub
# shortcodes of the gemoji npm package (assets/npm), generated at build time into the families floor.
find_program(TOVREN_NODE node REQUIRED)
set(TOVREN_GEMOJI_FILE ${CMAKE_SOURCE_DIR}/assets/npm/node_modules/gemoji/index.js CACHE FILEPATH "gemoji's index.js")
if(NOT EXISTS ${TOVREN_GEMOJI_FILE})
  message(FATAL_ERROR "gemoji is missing (${TOVREN_GEMOJI_FILE}). Run scripts/setup to install it.")
endif()
set(_emoji_table ${TOVREN_GENERATED_DIR}/tovren/emoji_table.inc)
add_custom_command(OUTPUT ${_emoji_table}
  COMMAND ${TOVREN_NODE} ${CMAKE_CURRENT_LIST_DIR}/make_emoji_table.mjs ${TOVREN_EMOJI_TEST_FILE} ${TOVREN_GEMOJI_FILE}
          ${_emoji_table}
  DEPENDS ${TOVREN_EMOJI_TEST_FILE} ${TOVREN_GEMOJI_FILE} ${CMAKE_CURRENT_LIST_DIR}/make_emoji_table.mjs
  COMMENT "Generating the emoji table"
  VERBATIM)
target_sources(${ui_emoji_target} PRIVATE ${_emoji_table})
# Also made by a target of its own, which links nothing: a command of the families floor alone would
# wait until every floor below is built.
add_custom_target(tovren_emoji_table DEPENDS ${_emoji_table})
