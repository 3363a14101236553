# Installing like a desktop program: the executable, its menu entry and icon,
# and the manual; CPack turns the same rules into a .deb.

include(GNUInstallDirs)

install(TARGETS orvela RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/orvela.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/src/widgets/ui/resources/icons/orvela.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
if(ORVELA_BUILD_MANUAL)
    install(FILES "${ORVELA_MANUAL_PDF}" DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME orvela)
set(CPACK_PACKAGE_VENDOR "ORVELA")
set(CPACK_PACKAGE_CONTACT "ORVELA <suporte@orvela.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Controle de estoque para pequenas empresas")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6svg6 (>= 6.4), libqt6charts6 (>= 6.4), libzint2.11, qt6-qpa-plugins (>= 6.4), libsqlite3-0 (>= 3.35)")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
include(CPack)

if(ORVELA_BUILD_TESTS)
    find_program(ORVELA_DESKTOP_FILE_VALIDATE desktop-file-validate)
    find_program(ORVELA_DPKG_DEB dpkg-deb)
    add_test(NAME install_staging
        COMMAND ${CMAKE_COMMAND}
            "-DBUILD_DIR=${CMAKE_BINARY_DIR}" "-DSTAGING=${CMAKE_BINARY_DIR}/staging"
            "-DVALIDATOR=${ORVELA_DESKTOP_FILE_VALIDATE}" "-DMANUAL=${ORVELA_BUILD_MANUAL}"
            "-DCPACK=${CMAKE_CPACK_COMMAND}" "-DDPKG_DEB=${ORVELA_DPKG_DEB}"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/manual/check_install.cmake")
endif()
