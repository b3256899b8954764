# `cmake --install`: the program, its third-party licence page, its desktop entry and its icon. The
# program looks for the page at ../share/tovren/third-party.html from its own folder, so the layout
# is fixed to bin/ and share/ under the prefix.
install(TARGETS tovren RUNTIME DESTINATION bin)
install(FILES ${TOVREN_LICENCE_PAGE} DESTINATION share/tovren)

set(TOVREN_APP_NAME "Tovren")
configure_file(${CMAKE_SOURCE_DIR}/assets/desktop/app.desktop.in
  ${TOVREN_GENERATED_DIR}/assets/${TOVREN_APP_ID}.desktop @ONLY)
install(FILES ${TOVREN_GENERATED_DIR}/assets/${TOVREN_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/app-icon.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME ${TOVREN_APP_ID}.svg)
