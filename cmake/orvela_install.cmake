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

# What a Debian package carries beside the program: the copyright, the
# changelog and the manual page, the last two compressed without a time
# stamp so that every build gives the same bytes.
find_program(ORVELA_GZIP gzip REQUIRED)
set(ORVELA_PACKAGING_DIR "${CMAKE_CURRENT_BINARY_DIR}/packaging")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in
    "${ORVELA_PACKAGING_DIR}/changelog" @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/orvela.1.in
    "${ORVELA_PACKAGING_DIR}/orvela.1" @ONLY)
# The guide to a shop's database server, which the manual points to.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/POSTGRESQL.md
    "${ORVELA_PACKAGING_DIR}/POSTGRESQL.md" COPYONLY)
foreach(name changelog orvela.1 POSTGRESQL.md)
    add_custom_command(
        OUTPUT "${ORVELA_PACKAGING_DIR}/${name}.gz"
        COMMAND "${ORVELA_GZIP}" -9 -n -f -k "${ORVELA_PACKAGING_DIR}/${name}"
        DEPENDS "${ORVELA_PACKAGING_DIR}/${name}"
        VERBATIM)
endforeach()
add_custom_target(orvela_packaging_docs ALL DEPENDS
    "${ORVELA_PACKAGING_DIR}/changelog.gz" "${ORVELA_PACKAGING_DIR}/orvela.1.gz"
    "${ORVELA_PACKAGING_DIR}/POSTGRESQL.md.gz")
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright
    "${ORVELA_PACKAGING_DIR}/changelog.gz" "${ORVELA_PACKAGING_DIR}/POSTGRESQL.md.gz"
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES "${ORVELA_PACKAGING_DIR}/orvela.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME orvela)
set(CPACK_PACKAGE_VENDOR "ORVELA")
set(CPACK_PACKAGE_CONTACT "ORVELA <suporte@orvela.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Controle de estoque para pequenas empresas")
set(CPACK_PACKAGE_DESCRIPTION [=[
ORVELA é um programa de controle de estoque para pequenas empresas, em uma
única janela: cadastros da empresa, dos grupos de estoque e dos produtos;
movimentações de entrada e saída com saldo corrente e preço médio ponderado,
e recálculo do histórico de um produto; inventários físicos, com contagens
digitadas ou importadas de um coletor de dados, cálculo das diferenças e
lançamento dos acertos; pesquisas; relatórios em HTML e exportações em CSV.
.
Os dados ficam num banco SQLite na pasta de trabalho; pelo menu do sistema,
na pasta ORVELA da pasta pessoal.]=])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps; the platform
# plugins are loaded at run time and are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins (>= 6.4)")
# Reports, exports and the manual open through xdg-open; Qt's own texts
# in Portuguese come with the translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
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
    # The package's policy check, on the .deb that install_staging builds,
    # wherever lintian is installed (it is not among the build's own packages).
    find_program(ORVELA_LINTIAN lintian)
    if(ORVELA_LINTIAN AND ORVELA_DPKG_DEB)
        set_tests_properties(install_staging PROPERTIES FIXTURES_SETUP orvela_deb)
        add_test(NAME package_lintian
            COMMAND ${CMAKE_COMMAND} "-DDEB_DIR=${CMAKE_BINARY_DIR}/staging-deb"
                "-DLINTIAN=${ORVELA_LINTIAN}"
                -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/manual/check_lintian.cmake")
        set_tests_properties(package_lintian PROPERTIES FIXTURES_REQUIRED orvela_deb
            TIMEOUT 300)
    endif()
endif()
