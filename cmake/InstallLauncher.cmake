# Run by cmake --install: the bin/skeldrake link and the desktop menu entry.
# Both are made in a staging folder and put in place with file(INSTALL), so
# that install_manifest.txt lists them with the rest.

# A relative prefix is the caller's folder's child; the menu entry's Exec must
# name the program wherever the menu is opened from.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
file(REMOVE_RECURSE "${SKELDRAKE_LAUNCHER_STAGING}")
file(MAKE_DIRECTORY "${SKELDRAKE_LAUNCHER_STAGING}")
file(CREATE_LINK "../lib/skeldrake/Skeldrake.app/bin/Skeldrake" "${SKELDRAKE_LAUNCHER_STAGING}/skeldrake" SYMBOLIC)

# Exec quoting per the Desktop Entry spec: the argument in double quotes with
# " ` $ \ escaped by a backslash, "%" doubled; then the string value's own
# escaping doubles every backslash.
set(exec "${prefix}/bin/skeldrake")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(exec "\"${exec}\"")
string(REPLACE "\\" "\\\\" exec "${exec}")

file(WRITE "${SKELDRAKE_LAUNCHER_STAGING}/skeldrake.desktop"
"[Desktop Entry]
Type=Application
Name=Skeldrake
GenericName=Keyboard shortcuts
Comment=Your keyboard shortcuts at hand, in a window and in the system tray
Exec=${exec}
Icon=skeldrake
Terminal=false
Categories=Utility;
Keywords=shortcut;keyboard;keys;reference;
")

# file(INSTALL) adds DESTDIR itself.
file(INSTALL "${SKELDRAKE_LAUNCHER_STAGING}/skeldrake" DESTINATION "${prefix}/bin")
file(INSTALL "${SKELDRAKE_LAUNCHER_STAGING}/skeldrake.desktop" DESTINATION "${prefix}/share/applications")
