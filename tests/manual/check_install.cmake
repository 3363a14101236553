# Installs the build into a staging folder and checks what a desktop expects
# there; then builds the .deb and checks its dependencies.
# cmake -DBUILD_DIR=... -DSTAGING=... -DVALIDATOR=desktop-file-validate
#       [-DMANUAL=ON] [-DCPACK=...] [-DDPKG_DEB=...] -P check_install.cmake

file(REMOVE_RECURSE "${STAGING}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGING}/usr"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed:\n${out}")
endif()

set(expected
    usr/bin/orvela
    usr/share/applications/orvela.desktop
    usr/share/icons/hicolor/scalable/apps/orvela.svg
    usr/share/doc/orvela/copyright
    usr/share/doc/orvela/changelog.gz
    usr/share/man/man1/orvela.1.gz)
if(MANUAL)
    list(APPEND expected "usr/share/doc/orvela/ORVELA - Manual do Sistema.pdf")
endif()
foreach(file IN LISTS expected)
    if(NOT EXISTS "${STAGING}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

set(desktop "${STAGING}/usr/share/applications/orvela.desktop")
if(NOT VALIDATOR)
    message(FATAL_ERROR "desktop-file-validate not found (package desktop-file-utils)")
endif()
execute_process(COMMAND "${VALIDATOR}" "${desktop}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR out MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate refuses the entry:\n${out}")
endif()
file(READ "${desktop}" entry)
foreach(pattern "Categories=[^\n]*Office;" "Name\\[pt_BR\\]=" "Comment\\[pt_BR\\]="
        "\nExec=orvela --pasta-padrao\n" "\nIcon=orvela\n")
    if(NOT entry MATCHES "${pattern}")
        message(FATAL_ERROR "the menu entry lacks ${pattern}")
    endif()
endforeach()

if(CPACK AND DPKG_DEB)
    set(out_dir "${STAGING}-deb")
    file(REMOVE_RECURSE "${out_dir}")
    execute_process(COMMAND "${CPACK}" -G DEB -B "${out_dir}"
        --config "${BUILD_DIR}/CPackConfig.cmake"
        WORKING_DIRECTORY "${BUILD_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cpack failed:\n${out}")
    endif()
    file(GLOB debs "${out_dir}/*.deb")
    list(LENGTH debs count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "expected one .deb, found: ${debs}")
    endif()
    execute_process(COMMAND "${DPKG_DEB}" -f ${debs} Depends OUTPUT_VARIABLE depends)
    foreach(package libqt6widgets6 libqt6svg6 qt6-qpa-plugins libsqlite3-0)
        if(NOT depends MATCHES "${package}")
            message(FATAL_ERROR "the .deb does not depend on ${package}: ${depends}")
        endif()
    endforeach()
    execute_process(COMMAND "${DPKG_DEB}" -f ${debs} Recommends OUTPUT_VARIABLE recommends)
    if(NOT recommends MATCHES "xdg-utils")
        message(FATAL_ERROR "the .deb does not recommend xdg-utils: ${recommends}")
    endif()
    execute_process(COMMAND "${DPKG_DEB}" -c ${debs} OUTPUT_VARIABLE listing)
    if(NOT listing MATCHES "usr/share/applications/orvela.desktop")
        message(FATAL_ERROR "the .deb lacks the menu entry:\n${listing}")
    endif()
endif()
message(STATUS "install: every file in place, menu entry valid")
