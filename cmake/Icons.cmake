# The program's pictures, rendered from the SVG sources in Resources/icons by
# the little render_icons tool, as listed in Resources/icons/icons.txt.

find_package(Qt6 REQUIRED COMPONENTS Gui Svg)

# A build tool, run on the build machine; it never ships.
add_executable(render_icons tools/render_icons/main.cpp)
target_link_libraries(render_icons PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(render_icons PROPERTIES AUTOMOC OFF)

set(SKELDRAKE_ICONS_DIR "${CMAKE_CURRENT_SOURCE_DIR}/Resources/icons")
set(SKELDRAKE_ICONS_MANIFEST "${SKELDRAKE_ICONS_DIR}/icons.txt")

# The outputs and sources are read from the manifest here as well, so that
# the build knows what to rebuild; editing the manifest re-runs this.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${SKELDRAKE_ICONS_MANIFEST}")
file(STRINGS "${SKELDRAKE_ICONS_MANIFEST}" _icon_lines)
set(_icon_outputs)
set(_icon_sources)
foreach(_line IN LISTS _icon_lines)
  string(REGEX REPLACE "#.*" "" _line "${_line}")
  string(STRIP "${_line}" _line)
  if(_line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
  list(LENGTH _fields _count)
  if(_count LESS 4)
    message(FATAL_ERROR "icons.txt: expected NAME SOURCE WIDTH HEIGHT [FLAGS]: ${_line}")
  endif()
  list(GET _fields 0 _name)
  list(GET _fields 1 _source)
  list(APPEND _icon_outputs "${SKELDRAKE_RESOURCES_DIR}/${_name}")
  list(APPEND _icon_sources "${SKELDRAKE_ICONS_DIR}/${_source}")
  foreach(_flag IN LISTS _fields)
    if(_flag MATCHES "^2x(=(.+))?$")
      set(_source2x "${CMAKE_MATCH_2}")
      string(REGEX REPLACE "^(.*)(\\.[^.]*)$" "\\1@2x\\2" _name2x "${_name}")
      if(_name2x STREQUAL _name)
        set(_name2x "${_name}@2x")
      endif()
      list(APPEND _icon_outputs "${SKELDRAKE_RESOURCES_DIR}/${_name2x}")
      if(_source2x)
        list(APPEND _icon_sources "${SKELDRAKE_ICONS_DIR}/${_source2x}")
      endif()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _icon_sources)

add_custom_command(
  OUTPUT ${_icon_outputs}
  COMMAND render_icons "${SKELDRAKE_ICONS_MANIFEST}" "${SKELDRAKE_ICONS_DIR}" "${SKELDRAKE_RESOURCES_DIR}"
  DEPENDS render_icons "${SKELDRAKE_ICONS_MANIFEST}" ${_icon_sources}
  COMMENT "Rendering the pictures"
  VERBATIM)
add_custom_target(skeldrake_icons ALL DEPENDS ${_icon_outputs})
