# The user manual: help.pdf in the application's resources folder, made from
# Resources/manual/help.md by a small generator that runs at build time.

add_executable(make_manual tools/make_manual/main.cpp)
target_link_libraries(make_manual PRIVATE Qt6::Gui)
set_target_properties(make_manual PROPERTIES
  AUTOMOC OFF
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")

# A build tool: a sanitizer's leak report from inside Qt must not fail the build.
foreach(_property COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(_options make_manual ${_property})
  if(_options)
    list(FILTER _options EXCLUDE REGEX "^-fsanitize")
    set_property(TARGET make_manual PROPERTY ${_property} ${_options})
  endif()
endforeach()

# The version text as the program shows it: major, ".", minor with two digits.
set(_manual_minor "${PROJECT_VERSION_MINOR}")
if(_manual_minor STREQUAL "")
  set(_manual_minor 0)
endif()
if(_manual_minor LESS 10)
  set(_manual_minor "0${_manual_minor}")
endif()
set(SKELDRAKE_MANUAL_VERSION "${PROJECT_VERSION_MAJOR}.${_manual_minor}")

set(_manual_source "${CMAKE_SOURCE_DIR}/Resources/manual/help.md")
set(_manual_pdf "${SKELDRAKE_RESOURCES_DIR}/help.pdf")

add_custom_command(
  OUTPUT "${_manual_pdf}"
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
          "$<TARGET_FILE:make_manual>" "${_manual_source}" "${_manual_pdf}" "${SKELDRAKE_MANUAL_VERSION}"
  DEPENDS make_manual "${_manual_source}"
  COMMENT "Making the user manual help.pdf (version ${SKELDRAKE_MANUAL_VERSION})"
  VERBATIM)
add_custom_target(skeldrake_manual ALL DEPENDS "${_manual_pdf}")
