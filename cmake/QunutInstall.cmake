# Installation into the standard places of a Linux desktop, and the Debian package built from the
# same install. Included last from the top-level CMakeLists.txt, once the program's target exists.
include(GNUInstallDirs)

set(QUNUT_APP_ID "io.github.qunut")
set(QUNUT_RELEASE_DATE "2026-12-22")
set(QUNUT_DATA_DIR "${CMAKE_SOURCE_DIR}/shell/data")

install(TARGETS qunut RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${QUNUT_DATA_DIR}/qunut.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${QUNUT_DATA_DIR}/${QUNUT_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/shell/data/${QUNUT_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/shell/data/${QUNUT_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The theme icon is the stored MAINICON itself, decoded by the program's own code, so the menu
# entry and the running window never show different pictures.
add_executable(qunut-icon-png ${QUNUT_DATA_DIR}/IconPng.cpp)
target_link_libraries(qunut-icon-png PRIVATE qunut_content_gui)
qunut_warnings(qunut-icon-png)

set(QUNUT_ICON_SOURCE "${CMAKE_SOURCE_DIR}/resources/icon/mainicon.ico")
set(QUNUT_ICON_PNG "${CMAKE_BINARY_DIR}/shell/data/qunut.png")
add_custom_command(OUTPUT ${QUNUT_ICON_PNG}
  COMMAND qunut-icon-png ${QUNUT_ICON_SOURCE} ${QUNUT_ICON_PNG}
  DEPENDS qunut-icon-png ${QUNUT_ICON_SOURCE}
  COMMENT "Writing the 48x48 theme icon from the stored icon")
add_custom_target(qunut_theme_icon ALL DEPENDS ${QUNUT_ICON_PNG})
install(FILES ${QUNUT_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)

# Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "qunut")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "qunut")
set(CPACK_PACKAGE_CONTACT "qunut maintainers <maintainers@qunut.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Arabic e-book: a commentary on the qunut supplication")
set(CPACK_PACKAGE_DESCRIPTION
  "A self-contained Arabic e-book: a commentary on the qunut supplication in ten chapters, with
three information pages. Chapters are read as right-to-left rich text, searched over the whole
book, copied and printed. The text, pictures and Arabic typeface are stored inside the program.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "text")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Library dependencies are read off the binary; the platform plugins (X11, and Wayland where no X
# server answers) are loaded at run time, so no linker record names them. The Arabic faces are
# embedded: no font package is needed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
include(CPack)
