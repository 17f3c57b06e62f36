# Installing and the Debian package (scripts/package): the programs on the
# PATH, a desktop entry with the icon, the README and a short manual page.
include(GNUInstallDirs)
install(TARGETS tessel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tessel-sample)
  install(TARGETS tessel-sample RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tessel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/tessel.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessel)

# Debian keeps manual pages compressed.
find_program(GZIP gzip)
if(GZIP)
  set(man_page ${PROJECT_BINARY_DIR}/tessel.1.gz)
  # The page tells of both programs; tessel-sample's is a link to it.
  set(sample_page ${PROJECT_BINARY_DIR}/tessel-sample.1.gz)
  add_custom_command(OUTPUT ${man_page} ${sample_page}
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/tessel.1 > ${man_page}
    COMMAND ${CMAKE_COMMAND} -E create_symlink tessel.1.gz ${sample_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tessel.1 VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${man_page} ${sample_page})
  install(FILES ${man_page} ${sample_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessel maintainers <tessel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "merges one dental practice database into another")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as Debian names them (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds the display through its platform plugins, a package of their own.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
