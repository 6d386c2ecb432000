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

# The theme icons are the stored MAINICON itself, every image it holds at its own size, decoded by
# the program's own code (qunut-icon-png, tools/build), so the menu entry and the running window
# never show different pictures.
set(QUNUT_ICON_SOURCE "${CMAKE_SOURCE_DIR}/resources/icon/mainicon.ico")
set(QUNUT_ICON_DIR "${CMAKE_BINARY_DIR}/shell/data/icons")
set(QUNUT_ICON_SIZES "${QUNUT_ICON_DIR}/sizes")
add_custom_command(OUTPUT ${QUNUT_ICON_SIZES}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUNUT_ICON_DIR}
  COMMAND qunut-icon-png ${QUNUT_ICON_SOURCE} ${QUNUT_ICON_DIR}
  DEPENDS qunut-icon-png ${QUNUT_ICON_SOURCE}
  COMMENT "Writing the theme icons from the stored icon")
add_custom_target(qunut_theme_icon ALL DEPENDS ${QUNUT_ICON_SIZES})
install(DIRECTORY ${QUNUT_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
  FILES_MATCHING PATTERN "qunut.png")

# The manual page, the changelog and the machine-readable copyright file, as a Debian package
# carries them. The copyright file is the project's own .reuse/dep5 with the licence texts that
# Debian does not ship in /usr/share/common-licenses.
set(QUNUT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qunut)
set(QUNUT_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/shell/data/doc)
file(MAKE_DIRECTORY ${QUNUT_PACKAGE_DOCS})

function(qunut_dep5_licence out name)
  file(READ ${CMAKE_SOURCE_DIR}/LICENSES/${name}.txt text)
  string(REGEX REPLACE "[ \t\r]+\n" "\n" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  # An empty line of the text is a lone full stop in the file; twice, for runs of them.
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  set(${out} "License: ${name}\n${text}\n" PARENT_SCOPE)
endfunction()

file(READ ${CMAKE_SOURCE_DIR}/.reuse/dep5 copyright)
string(APPEND copyright "
License: GPL-3.0-or-later
 This program is free software: you can redistribute it and/or modify it under
 the terms of the GNU General Public License as published by the Free Software
 Foundation, either version 3 of the License, or (at your option) any later
 version.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in /usr/share/common-licenses/GPL-3.

License: CC0-1.0
 On Debian systems, the complete text of the CC0 1.0 Universal licence can be
 found in /usr/share/common-licenses/CC0-1.0.
")
foreach(licence CC-BY-SA-4.0 OFL-1.1)
  qunut_dep5_licence(text ${licence})
  string(APPEND copyright "\n${text}")
endforeach()
file(CONFIGURE OUTPUT ${QUNUT_PACKAGE_DOCS}/copyright CONTENT "${copyright}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/.reuse/dep5
  ${CMAKE_SOURCE_DIR}/LICENSES/CC-BY-SA-4.0.txt ${CMAKE_SOURCE_DIR}/LICENSES/OFL-1.1.txt)
install(FILES ${QUNUT_PACKAGE_DOCS}/copyright DESTINATION ${QUNUT_DOC_DIR})

# Compressed as lintian asks: gzip -9, without a name or time stamp.
find_program(QUNUT_GZIP gzip REQUIRED)
function(qunut_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  set(copy ${QUNUT_PACKAGE_DOCS}/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${QUNUT_GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()
qunut_gzip(${QUNUT_DATA_DIR}/changelog ${QUNUT_PACKAGE_DOCS}/changelog.gz)
qunut_gzip(${QUNUT_DATA_DIR}/qunut.1 ${QUNUT_PACKAGE_DOCS}/qunut.1.gz)
add_custom_target(qunut_package_docs ALL
  DEPENDS ${QUNUT_PACKAGE_DOCS}/changelog.gz ${QUNUT_PACKAGE_DOCS}/qunut.1.gz)
# A native package: the Debian changelog is changelog.gz.
install(FILES ${QUNUT_PACKAGE_DOCS}/changelog.gz DESTINATION ${QUNUT_DOC_DIR})
install(FILES ${QUNUT_PACKAGE_DOCS}/qunut.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "qunut")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "qunut")
set(CPACK_PACKAGE_CONTACT "qunut maintainers <maintainers@qunut.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Arabic e-book: a commentary on the qunut supplication")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
  "A self-contained Arabic e-book: a commentary on the qunut supplication in ten
chapters, with three information pages. Chapters are read as right-to-left rich
text, searched over the whole book, copied and printed. The text, pictures and
Arabic typeface are stored inside the program.")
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
