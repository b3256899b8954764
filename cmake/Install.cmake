# `cmake --install`: the program, its third-party licence page, its desktop entry and its icon. The
# program looks for the page at ../share/tovren/third-party.html from its own folder, so the layout
# is fixed to bin/ and share/ under the prefix.
# The desktop entry is written when installing, so its Exec names the program under the prefix
# actually used (`cmake --install build --prefix PREFIX`), which the launcher need not have on PATH.
# Each destination has an entry file of its own in the build tree: installs into two prefixes at
# once would otherwise write one file and copy each other's.
install(CODE "
  set(TOVREN_APP_NAME \"Tovren\")
  set(TOVREN_APP_ID \"${TOVREN_APP_ID}\")
  set(TOVREN_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/assets/desktop/app.desktop.in\")
  set(TOVREN_DESKTOP_FOLDER \"${CMAKE_BINARY_DIR}/install-desktop\")
")
# First, so a prefix the entry cannot name stops the install before anything is copied.
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
install(TARGETS tovren RUNTIME DESTINATION bin)
install(FILES ${TOVREN_LICENCE_PAGE} DESTINATION share/tovren)
install(CODE "file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE FILES \"\${TOVREN_DESKTOP_ENTRY}\")")
install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/app-icon.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME ${TOVREN_APP_ID}.svg)
