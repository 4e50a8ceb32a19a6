# Run by cmake --install: the bin/skeldrake link and the desktop menu entry.

# A relative prefix is the caller's folder's child; the menu entry's Exec must
# name the program wherever the menu is opened from.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
set(root "$ENV{DESTDIR}${prefix}")
file(MAKE_DIRECTORY "${root}/bin" "${root}/share/applications")
file(REMOVE "${root}/bin/skeldrake")
file(CREATE_LINK "../lib/skeldrake/Skeldrake.app/bin/Skeldrake" "${root}/bin/skeldrake" SYMBOLIC)
message(STATUS "Installing: ${root}/bin/skeldrake")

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

file(WRITE "${root}/share/applications/skeldrake.desktop"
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
message(STATUS "Installing: ${root}/share/applications/skeldrake.desktop")
