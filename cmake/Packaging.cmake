# The Debian package (`make deb`: cpack in the release build). It installs into /usr; its
# dependencies on Qt, SQLite and xcb come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pelorin developers")
set(CPACK_PACKAGE_CONTACT "The Pelorin developers <developers@pelorin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find any open browser tab and switch to it")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Pelorin lives in the tray. A global hotkey opens a small search panel that"
  "lists every open tab of every running Chromium-family browser and Firefox;"
  "typing filters them and Enter brings the chosen tab to the front."
  ""
  "The package also installs pelorin-ctl, a command-line companion for scripts,"
  "and registers Pelorin's browser bridge for every user with Chromium, Google"
  "Chrome, Brave, Microsoft Edge, Vivaldi, Opera and Firefox. Chromium, Firefox"
  "ESR, Google Chrome and Microsoft Edge get Pelorin's extension at their next"
  "start, without Developer mode.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules see the real prefix (/usr) and write below a staging DESTDIR, which the files
# that name installed paths and the links in /etc need.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's X11 and Wayland platform plugins,
# and xdg-open for opening links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium | firefox-esr | firefox | google-chrome-stable | brave-browser | microsoft-edge-stable | vivaldi-stable | opera-stable")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
