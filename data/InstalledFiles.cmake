# Runs at install time, when the prefix is known (`cmake --install --prefix`, the package's /usr),
# and writes a file that names installed paths: PELORIN_TEMPLATE configured into
# $DESTDIR<prefix>/PELORIN_DESTINATION (or $DESTDIR/PELORIN_DESTINATION when that is absolute),
# recorded in the install manifest like any installed file. Also reads PELORIN_BINDIR,
# PELORIN_LIBEXEC_SUBDIR, PELORIN_APP_ID, PELORIN_HOST_NAME, PELORIN_EXTENSION_ID,
# PELORIN_EXTENSION_VERSION, PELORIN_FIREFOX_EXTENSION_ID and PELORIN_PACKED_EXTENSION_FILE.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
# The paths go into a desktop entry and a JSON file as they are, so only plain characters.
if(NOT prefix MATCHES "^/[-A-Za-z0-9_./+@~ ]*$")
  message(FATAL_ERROR "Pelorin cannot be installed under \"${prefix}\": its desktop entry and "
                      "browser registration name the installed programs, which works for paths "
                      "of letters, digits, spaces and -_./+@~ only")
endif()

set(PELORIN_PROGRAM "${prefix}/${PELORIN_BINDIR}/pelorin")
set(PELORIN_EXEC "${PELORIN_PROGRAM}")
if(PELORIN_PROGRAM MATCHES " ")
  set(PELORIN_EXEC "\"${PELORIN_PROGRAM}\"")
endif()
set(PELORIN_BRIDGE "${prefix}/${PELORIN_LIBEXEC_SUBDIR}/pelorin-bridge")
set(PELORIN_PACKED_EXTENSION "${prefix}/${PELORIN_PACKED_EXTENSION_FILE}")

if(IS_ABSOLUTE "${PELORIN_DESTINATION}")
  set(destination "$ENV{DESTDIR}${PELORIN_DESTINATION}")
else()
  set(destination "$ENV{DESTDIR}${prefix}/${PELORIN_DESTINATION}")
endif()
message(STATUS "Installing: ${destination}")
configure_file("${PELORIN_TEMPLATE}" "${destination}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}")
