# The installed layout: the program keeps its build-tree folder whole under
# lib/corvane-quarix (plug-ins, posts and upgrader beside it, found from the
# program's own path), with the command, desktop entry, MIME type,
# thumbnailer and icons in the freedesktop folders.
include(GNUInstallDirs)
set(CORVANE_INSTALL_APPDIR ${CMAKE_INSTALL_LIBDIR}/corvane-quarix)
set(CORVANE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/corvane-quarix)

install(TARGETS CorvaneUniversalProgram CorvaneModel CorvaneUniversal CorvaneResources CorvaneEngines
  RUNTIME DESTINATION ${CORVANE_INSTALL_APPDIR}
  LIBRARY DESTINATION ${CORVANE_INSTALL_APPDIR})
install(TARGETS KRXCore Corvane3x PathKit ShapeBridge LIBRARY DESTINATION ${CORVANE_INSTALL_APPDIR}/Plugins)
install(TARGETS ShapeBridgeKernel LIBRARY DESTINATION ${CORVANE_INSTALL_APPDIR}/Plugins/ShapeBridge)
foreach(optional SimKit KRVerify CorvaneUpgrader)
  if(TARGET ${optional})
    get_target_property(kind ${optional} TYPE)
    if(kind STREQUAL "MODULE_LIBRARY")
      install(TARGETS ${optional} LIBRARY DESTINATION ${CORVANE_INSTALL_APPDIR}/Plugins)
    elseif(kind STREQUAL "EXECUTABLE")
      install(TARGETS ${optional} RUNTIME DESTINATION ${CORVANE_INSTALL_APPDIR}/upgrade)
    else()
      install(TARGETS ${optional} LIBRARY DESTINATION ${CORVANE_INSTALL_APPDIR})
    endif()
  endif()
endforeach()
install(DIRECTORY ${CORVANE_BIN_DIR}/Posts DESTINATION ${CORVANE_INSTALL_APPDIR})
# Help documents the program opens from its own folder.
install(DIRECTORY ${CORVANE_BIN_DIR}/ DESTINATION ${CORVANE_INSTALL_APPDIR}
  FILES_MATCHING PATTERN "*.html" PATTERN "*.pdf" PATTERN "tmp" EXCLUDE PATTERN "Plugins" EXCLUDE
  PATTERN "Posts" EXCLUDE)

# The command users type, and the one the desktop entry runs.
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK ../${CORVANE_INSTALL_APPDIR}/CorvaneUniversal
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/corvane-quarix\" SYMBOLIC)")
install(TARGETS corvane-thumbnailer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${CMAKE_SOURCE_DIR}/data/corvane-quarix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/ShellEx/corvane-quarix.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# Installed, the thumbnailer is found on PATH, wherever the prefix is.
set(THUMBNAILER_PROGRAM corvane-thumbnailer)
configure_file(${CMAKE_SOURCE_DIR}/ShellEx/corvane-quarix.thumbnailer.in
  ${CMAKE_BINARY_DIR}/install/corvane-quarix.thumbnailer @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/corvane-quarix.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${CMAKE_SOURCE_DIR}/data/corvane-quarix.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/data/corvane-quarix.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes RENAME application-x-corvane-project.svg)
install(FILES ${CMAKE_SOURCE_DIR}/samples/pocket2x.dxf ${CMAKE_SOURCE_DIR}/samples/pocket2x_params.xml
  DESTINATION ${CORVANE_INSTALL_DOCDIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CORVANE_INSTALL_DOCDIR})

# A Debian package: cpack -G DEB in the build folder. Its dependencies are
# read off the installed binaries, our own libraries left out.
set(CPACK_PACKAGE_NAME corvane-quarix)
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Corvane Quarix developers <dev@corvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CAM for milling: 2-, 3- and 5-axis roughing, verification and NC posting")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/bin/Plugins ${CMAKE_BINARY_DIR}/bin/Plugins/ShapeBridge)
# The desktop's caches learn of the new entry, type and icon.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, xdg-utils")
set(CPACK_GENERATOR DEB)
include(CPack)
