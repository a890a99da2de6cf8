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
# The same extension packed and signed (scripts/pack-crx), which the Chromium family installs from
# a file named in its "External Extensions" folders.
set(PELORIN_PACKED_EXTENSION_FILE ${CMAKE_INSTALL_DATADIR}/pelorin/pelorin.crx)

# The native host's name and our extension's identity, read from where the code keeps them, and
# the extension's version, which the browsers compare with the packed file's.
set(manifest_header ${PROJECT_SOURCE_DIR}/src/platform/linux/bridge/NativeHostManifest.h)
set(extension_manifest ${PROJECT_SOURCE_DIR}/src/bridge/extension/manifest.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest_header}
             ${extension_manifest})
file(STRINGS ${manifest_header} host_line REGEX "hostName = \"[a-z._]+\"")
file(STRINGS ${manifest_header} id_line REGEX "extensionID = \"[a-p]+\"")
string(REGEX REPLACE ".*\"([a-z._]+)\".*" "\\1" PELORIN_HOST_NAME "${host_line}")
string(REGEX REPLACE ".*\"([a-p]+)\".*" "\\1" PELORIN_EXTENSION_ID "${id_line}")
if(NOT PELORIN_HOST_NAME OR NOT PELORIN_EXTENSION_ID)
  message(FATAL_ERROR "cannot read the host name and extension id from ${manifest_header}")
endif()
file(READ ${extension_manifest} extension_manifest_text)
string(JSON PELORIN_EXTENSION_VERSION GET "${extension_manifest_text}" version)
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
pelorin_relative_to_bin(PELORIN_PACKED_EXTENSION_FROM_BIN ${PELORIN_PACKED_EXTENSION_FILE})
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
# Firefox reads the hosts installed for every user from /usr/lib/mozilla/native-messaging-hosts
# (Mozilla's native messaging guide, "Linux" under "App manifest location"); its manifest names
# the extension by add-on id, so the package installs a file of its own there.
set(PELORIN_FIREFOX_SYSTEM_NATIVE_HOST_FOLDER /usr/lib/mozilla/native-messaging-hosts)

# Where a browser finds Pelorin's extension at its start without Developer mode, for every user.
#   chromium  /usr/share/chromium/extensions/<any name>: Debian's /usr/bin/chromium passes each
#             entry there as --load-extension (/etc/chromium.d/extensions); a link to our folder
#             loads it switched on. The folder takes no <id>.json: the script would pass that too.
#   chrome    /usr/share/google-chrome/extensions/<id>.json and /opt/google/chrome/extensions/
#             <id>.json, {"external_crx", "external_version"}: Chrome's "Alternative extension
#             installation methods" (Linux: installed without a prompt); Chromium's
#             chrome/common/chrome_paths.cc (kFilepathSinglePrefExtensions, DIR_EXTERNAL_EXTENSIONS)
#   edge      /usr/share/microsoft-edge/extensions/<id>.json and /opt/microsoft/msedge/extensions/
#             <id>.json: Microsoft's "Alternative ways to distribute an extension" (Linux)
#   firefox   /usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/<add-on id>.xpi,
#             and the same below /usr/lib/mozilla: Firefox's system scope, which Debian's builds
#             load unsigned and switched on
# Brave, Vivaldi and Opera document no folder for every user: they get the per-user route only,
# <user data dir>/External Extensions/<id>.json (DIR_USER_EXTERNAL_EXTENSIONS in chrome_paths.cc,
# which they inherit; Edge's guide names it for Edge). Nothing goes below /opt from the package.
# kind=unpacked: a folder (or a link to one) holding the extension; kind=external: an <id>.json.
set(PELORIN_SYSTEM_EXTENSION_ROUTES
  chromium=unpacked=/usr/share/chromium/extensions/pelorin
  chrome=external=/usr/share/google-chrome/extensions
  chrome=external=/opt/google/chrome/extensions
  edge=external=/usr/share/microsoft-edge/extensions
  edge=external=/opt/microsoft/msedge/extensions
  firefox=addon=/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}
  firefox=addon=/usr/lib/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384})
# What the package installs of those: the first folder of each browser below /usr.
set(PELORIN_PACKAGED_EXTENSION_ROUTES
  chromium=/usr/share/chromium/extensions/pelorin
  chrome=/usr/share/google-chrome/extensions
  edge=/usr/share/microsoft-edge/extensions
  firefox=/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384})

set(PELORIN_SYSTEM_NATIVE_HOST_ENTRIES "")
foreach(entry ${PELORIN_SYSTEM_NATIVE_HOST_FOLDERS} firefox=${PELORIN_FIREFOX_SYSTEM_NATIVE_HOST_FOLDER})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 browser)
  list(GET pair 1 folder)
  string(APPEND PELORIN_SYSTEM_NATIVE_HOST_ENTRIES "    {\"${browser}\", \"${folder}\"},\n")
endforeach()
set(PELORIN_SYSTEM_EXTENSION_ROUTE_ENTRIES "")
foreach(entry ${PELORIN_SYSTEM_EXTENSION_ROUTES})
  string(REPLACE "=" ";" triple ${entry})
  list(GET triple 0 browser)
  list(GET triple 1 kind)
  list(GET triple 2 path)
  string(APPEND PELORIN_SYSTEM_EXTENSION_ROUTE_ENTRIES
         "    {\"${browser}\", SystemRoute::${kind}, \"${path}\"},\n")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/src/platform/linux/desktop/InstallLayout.h.in
               ${CMAKE_BINARY_DIR}/generated/InstallLayout.h @ONLY)
