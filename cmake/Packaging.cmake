# Installation and the Debian packages.
#
# Under the prefix (/usr in the packages):
#   bin/keyhaven, bin/keyhaven-cli    the program and its command line
#   lib/keyhaven/                     the engine (libKBE3235.so.<version>, its
#                                     soname link and the plain link the
#                                     program loads) and the store; each finds
#                                     the other through its own directory
#   share/keyhaven/help/              the help pages
#   share/man/man1/                   the manual pages keyhaven(1), keyhaven-cli(1)
#   share/applications, share/metainfo, share/mime/packages, share/icons/hicolor
#                                     the desktop entry, the software-centre
#                                     metadata, the file type and the icons
#   include/kbe/kbe.h, lib/pkgconfig/kbe3235.pc, share/doc/keyhaven-dev/
#                                     the engine for other programs (-dev)
#
# Component Runtime makes the package keyhaven, component Development the
# package keyhaven-dev. Settings and the access log of an installed program
# live per user (see ProgramDirs).
include(GNUInstallDirs)

set(KH_APP_ID io.github.keyhaven.Keyhaven)
set(KH_HOMEPAGE https://github.com/keyhaven/keyhaven)
# Beside the program's run path $ORIGIN/../lib/keyhaven: not the multiarch
# library directory, which GNUInstallDirs would pick under /usr.
set(KH_PRIVATE_LIBDIR lib/keyhaven)
set(KH_DESKTOP ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS KBE3235 khstore LIBRARY DESTINATION ${KH_PRIVATE_LIBDIR} COMPONENT Runtime)

if(KH_PROGRAM)
  install(TARGETS keyhaven keyhaven-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/man/keyhaven.1 ${PROJECT_SOURCE_DIR}/resources/man/keyhaven-cli.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/keyhaven/help
          COMPONENT Runtime)
  install(FILES ${KH_DESKTOP}/${KH_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT Runtime)
  configure_file(${KH_DESKTOP}/${KH_APP_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${KH_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${KH_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT Runtime)
  install(FILES ${KH_DESKTOP}/keyhaven-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME keyhaven.xml COMPONENT Runtime)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
          COMPONENT Runtime FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/keyhaven.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${KH_APP_ID}.svg COMPONENT Runtime)
endif()

# The pkg-config file names the prefix the tree is installed under (/usr in
# the package, DESTDIR aside), so it is written at install time.
install(CODE "
  set(KH_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(PROJECT_VERSION ${PROJECT_VERSION})
  set(KH_HOMEPAGE ${KH_HOMEPAGE})
  configure_file(${PROJECT_SOURCE_DIR}/resources/kbe3235.pc.in ${PROJECT_BINARY_DIR}/kbe3235.pc @ONLY)"
  COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/engine/include/kbe/kbe.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kbe
        COMPONENT Development)
install(FILES ${PROJECT_BINARY_DIR}/kbe3235.pc DESTINATION lib/pkgconfig COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/docs/engine-reference.md ${PROJECT_SOURCE_DIR}/examples/list_accounts.c
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/keyhaven-dev COMPONENT Development)

# cpack -G DEB (scripts/package.sh): keyhaven_<version>_<arch>.deb and
# keyhaven-dev_<version>_<arch>.deb. The program's library dependencies come
# from dpkg-shlibdeps; the Qt plugins it loads are named here: the window
# system's, and the SVG ones that draw its icons and pictures (the program
# links no SVG function itself, so dpkg-shlibdeps cannot see them).
set(CPACK_PACKAGE_NAME keyhaven)
set(CPACK_PACKAGE_VENDOR "The Keyhaven developers")
set(CPACK_PACKAGE_CONTACT "The Keyhaven developers <keyhaven@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KH_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME keyhaven)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "password manager for the desktop
 Keyhaven keeps the accounts you hold elsewhere (description, login ID,
 password, web address, notes, and the dates a password was assigned and
 expires) in named groups inside one password database file, protected by a
 master password. The file is an encrypted SQLCipher database.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME keyhaven-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "keyhaven (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Keyhaven's database engine for other programs
 The header, the pkg-config file (kbe3235), a reference of the exported
 functions and an example for building programs in C or C++ on KBE3235, the
 database engine under Keyhaven, which opens Keyhaven's password files.")
include(CPack)
