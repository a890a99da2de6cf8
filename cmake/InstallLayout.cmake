# Where each part of Pelorin goes, after GNUInstallDirs. The build tree has the same layout as an
# installation, and the programs find their parts relative to their own folder, so the same binary
# works from the build tree, from ~/.local and from /usr.
include(GNUInstallDirs)

foreach(dir BINDIR LIBEXECDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be relative to the prefix "
                        "(the programs find their parts relative to their own folder)")
  endif()
endforeach()

set(PELORIN_APP_ID org.pelorin.Pelorin)
set(PELORIN_LIBEXEC_SUBDIR ${CMAKE_INSTALL_LIBEXECDIR}/pelorin)
set(PELORIN_EXTENSION_SUBDIR ${CMAKE_INSTALL_DATADIR}/pelorin/extension)
# The extension packed for Firefox sits beside the Chromium one's folder. Firefox knows it by this
# fixed add-on id, which the native host's registration allows.
set(PELORIN_FIREFOX_EXTENSION_FILE ${CMAKE_INSTALL_DATADIR}/pelorin/pelorin-firefox.xpi)
set(PELORIN_FIREFOX_EXTENSION_ID bridge@pelorin.org)
set(PELORIN_DESKTOP_ENTRY_SUBDIR ${CMAKE_INSTALL_DATADIR}/applications)
# GNOME Shell reads extensions from gnome-shell/extensions/<uuid>/ in every data folder, ~/.local
# and /usr included; the uuid is the one in the extension's metadata.json.
file(READ ${PROJECT_SOURCE_DIR}/data/gnome-shell/window-raise/metadata.json gnome_shell_metadata)
string(JSON PELORIN_GNOME_SHELL_EXTENSION_UUID GET "${gnome_shell_metadata}" uuid)
set(PELORIN_GNOME_SHELL_EXTENSION_SUBDIR
  ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/${PELORIN_GNOME_SHELL_EXTENSION_UUID})

# The same paths relative to the programs' folder, for the generated header.
function(pelorin_relative_to_bin out subdir)
  file(RELATIVE_PATH relative /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${subdir})
  set(${out} ${relative} PARENT_SCOPE)
endfunction()
pelorin_relative_to_bin(PELORIN_BRIDGE_FROM_BIN ${PELORIN_LIBEXEC_SUBDIR})
pelorin_relative_to_bin(PELORIN_EXTENSION_FROM_BIN ${PELORIN_EXTENSION_SUBDIR})
pelorin_relative_to_bin(PELORIN_FIREFOX_EXTENSION_FROM_BIN ${PELORIN_FIREFOX_EXTENSION_FILE})
pelorin_relative_to_bin(PELORIN_DESKTOP_ENTRY_FROM_BIN ${PELORIN_DESKTOP_ENTRY_SUBDIR})

# The folders where the browsers of the Chromium family read the native messaging host manifests
# installed for every user (a user's own, in <data dir>/NativeMessagingHosts, is read first). The
# Debian package links our manifest into each. Where each folder comes from:
#   chromium  /etc/chromium/native-messaging-hosts: Chromium's chrome/common/chrome_paths.cc
#             (DIR_NATIVE_MESSAGING of builds without Google branding, Debian's among them)
#   chrome    /etc/opt/chrome/native-messaging-hosts: the same file, Google-branded builds; also
#             the "Native messaging host location" section of Chrome's native messaging guide
#   opera     /etc/opt/chrome/native-messaging-hosts: Opera's extension documentation
#             (operasoftware/devopera, src/_extensions/message-passing.md, "Native messaging host")
#   edge      /etc/opt/edge/native-messaging-hosts: KDE's plasma-browser-integration, CMakeLists.txt
#             ("Microsoft Edge" install rule)
#   vivaldi   /etc/opt/vivaldi/native-messaging-hosts: browserpass-native, Makefile (hosts-vivaldi)
#   brave     /etc/opt/brave/native-messaging-hosts: browserpass-native, Makefile (hosts-brave);
#             and /etc/chromium/native-messaging-hosts, since brave-core's chromium_src override of
#             chrome_paths replaces only the user-data folder and keeps Chromium's system folder
set(PELORIN_SYSTEM_NATIVE_HOST_FOLDERS
  chrome=/etc/opt/chrome/native-messaging-hosts
  chromium=/etc/chromium/native-messaging-hosts
  brave=/etc/opt/brave/native-messaging-hosts
  brave=/etc/chromium/native-messaging-hosts
  edge=/etc/opt/edge/native-messaging-hosts
  vivaldi=/etc/opt/vivaldi/native-messaging-hosts
  opera=/etc/opt/chrome/native-messaging-hosts)
set(PELORIN_SYSTEM_NATIVE_HOST_ENTRIES "")
foreach(entry ${PELORIN_SYSTEM_NATIVE_HOST_FOLDERS})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 browser)
  list(GET pair 1 folder)
  string(APPEND PELORIN_SYSTEM_NATIVE_HOST_ENTRIES "    {\"${browser}\", \"${folder}\"},\n")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/src/platform/linux/desktop/InstallLayout.h.in
               ${CMAKE_BINARY_DIR}/generated/InstallLayout.h @ONLY)
