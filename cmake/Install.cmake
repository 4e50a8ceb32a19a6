# cmake --install lays the application folder out under lib/skeldrake, links
# bin/skeldrake to its executable, and registers it with desktop menus.

set(SKELDRAKE_INSTALL_APP "lib/skeldrake/Skeldrake.app")
install(TARGETS Skeldrake RUNTIME DESTINATION "${SKELDRAKE_INSTALL_APP}/bin")
install(DIRECTORY "${SKELDRAKE_RESOURCES_DIR}/" DESTINATION "${SKELDRAKE_INSTALL_APP}/Resources")

foreach(size 16 22 24 32 48)
  install(FILES "${SKELDRAKE_RESOURCES_DIR}/App${size}.png"
          DESTINATION "share/icons/hicolor/${size}x${size}/apps" RENAME skeldrake.png)
endforeach()
install(FILES "${SKELDRAKE_RESOURCES_DIR}/App48@2x.png" DESTINATION "share/icons/hicolor/96x96/apps"
        RENAME skeldrake.png)
install(FILES "${CMAKE_SOURCE_DIR}/Resources/icons/app-48.svg" DESTINATION "share/icons/hicolor/scalable/apps"
        RENAME skeldrake.svg)

# The menu entry names the install prefix, known only at install time.
install(CODE "set(SKELDRAKE_LAUNCHER_STAGING [==[${CMAKE_BINARY_DIR}/launcher-staging]==])")
install(SCRIPT "${CMAKE_SOURCE_DIR}/cmake/InstallLauncher.cmake")
