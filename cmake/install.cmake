# Where `cmake --install` puts the program: the executables in bin/, the driver modules in
# lib/zev/drivers/, the sound module in lib/zev/ and the resources in share/zev/resources/
# (where the program looks for them beside its executable), the desktop entry, the MIME types
# and the icon where a desktop finds them. `cpack -G DEB` packs the same tree.
include(GNUInstallDirs)

if(TARGET zev)
    install(TARGETS zev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET zev_sound)
    install(TARGETS zev_sound LIBRARY DESTINATION lib/zev)
endif()
if(TARGET zev_sim)
    install(TARGETS zev_sim LIBRARY DESTINATION lib/zev/drivers)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zev/resources
    PATTERN "*.qrc" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zev.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zev-mime.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zev.xml)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/zev.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/zev-cli.md
    ${CMAKE_SOURCE_DIR}/docs/simulator.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zev)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "zev developers")
set(CPACK_PACKAGE_CONTACT "zev developers <zev@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "workstation for a portable gamma spectrometer and dose-rate meter")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The library packages the binaries link, found by dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-liberation")
include(CPack)
