# Run by `cmake --install`: fills the desktop entry with the program's path under the install prefix.
# Exec holds the path in double quotes, so blanks are fine; a character that would need an escape
# inside the quotes (or a line break, which ends the entry's line) stops the install with a clear
# error instead of writing an entry that starts something else.
set(TOVREN_PROGRAM "${CMAKE_INSTALL_PREFIX}/bin/tovren")
if(TOVREN_PROGRAM MATCHES "[\"`$\\\\\n\r%]")
  message(FATAL_ERROR "The install prefix \"${CMAKE_INSTALL_PREFIX}\" holds a character a desktop entry cannot name "
                      "(one of \" ` $ \\ % or a line break); choose another prefix.")
endif()
set(TOVREN_EXEC "\"${TOVREN_PROGRAM}\"")
string(SHA256 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(SUBSTRING "${destination}" 0 16 destination)
set(TOVREN_DESKTOP_ENTRY "${TOVREN_DESKTOP_FOLDER}/${destination}/${TOVREN_APP_ID}.desktop")
configure_file("${TOVREN_DESKTOP_TEMPLATE}" "${TOVREN_DESKTOP_ENTRY}" @ONLY)
