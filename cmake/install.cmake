# Desktop integration: the desktop entry and the application icons, installed next to the
# executable so that file managers and launchers offer the viewer for its media types.
# Included from the top CMakeLists.txt after PRODUCT_TITLE and APP_IDENTIFIER are set.
include(GNUInstallDirs)

get_filename_component(HMR_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)

# The entry's file name is the application identifier, which is also the window's program
# name, so that desktops match running windows to it.
set(HMR_DESKTOP_ENTRY "${CMAKE_BINARY_DIR}/generated/${APP_IDENTIFIER}.desktop")
configure_file("${HMR_SOURCE_ROOT}/config/${APP_IDENTIFIER}.desktop.in" "${HMR_DESKTOP_ENTRY}"
               @ONLY)
install(FILES "${HMR_DESKTOP_ENTRY}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

foreach(size 16 24 32 48 64 128 256)
  install(FILES "${HMR_SOURCE_ROOT}/icons/hicolor/${size}x${size}/apps/${APP_IDENTIFIER}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
