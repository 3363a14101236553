# The user manual: a generator built on the program's own widgets pictures
# every page offscreen and writes the PDF, which the program carries in its
# resources and the install puts in the documentation folder.

option(ORVELA_BUILD_MANUAL "Build the user manual (PDF) and bundle it" ON)

set(ORVELA_MANUAL_NAME "ORVELA - Manual do Sistema.pdf")
set(ORVELA_MANUAL_DIR "${CMAKE_CURRENT_BINARY_DIR}/manual")
set(ORVELA_MANUAL_PDF "${ORVELA_MANUAL_DIR}/${ORVELA_MANUAL_NAME}")
set(ORVELA_MANUAL_TEXT "${CMAKE_CURRENT_SOURCE_DIR}/docs/manual")

if(ORVELA_BUILD_MANUAL)
    add_executable(orvela_manual_generator
        ${CMAKE_CURRENT_SOURCE_DIR}/tools/manual/main.cpp)
    target_link_libraries(orvela_manual_generator PRIVATE orvela_ui SQLite::SQLite3)
    orvela_warnings(orvela_manual_generator)

    file(GLOB ORVELA_MANUAL_SOURCES CONFIGURE_DEPENDS
        ${ORVELA_MANUAL_TEXT}/*.md ${ORVELA_MANUAL_TEXT}/*.txt)
    add_custom_command(
        OUTPUT "${ORVELA_MANUAL_PDF}"
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                $<TARGET_FILE:orvela_manual_generator> "${ORVELA_MANUAL_TEXT}"
                "${ORVELA_MANUAL_PDF}"
        DEPENDS orvela_manual_generator ${ORVELA_MANUAL_SOURCES}
        COMMENT "Writing the user manual"
        VERBATIM)
    add_custom_target(orvela_manual ALL DEPENDS "${ORVELA_MANUAL_PDF}")

    # The help button writes this copy into the working folder when the
    # manual is missing there.
    set_source_files_properties("${ORVELA_MANUAL_PDF}" PROPERTIES
        QT_RESOURCE_ALIAS "${ORVELA_MANUAL_NAME}" GENERATED TRUE)
    qt_add_resources(orvela orvela_manual
        PREFIX /manual
        FILES "${ORVELA_MANUAL_PDF}")
endif()

if(ORVELA_BUILD_MANUAL AND ORVELA_BUILD_TESTS)
    find_program(ORVELA_PDFTOTEXT pdftotext)
    find_program(ORVELA_PDFINFO pdfinfo)
    add_test(NAME manual_pdf
        COMMAND ${CMAKE_COMMAND}
            "-DPDF=${ORVELA_MANUAL_PDF}"
            "-DCHAPTERS=${ORVELA_MANUAL_TEXT}/capitulos.txt"
            "-DLABELS=${CMAKE_CURRENT_SOURCE_DIR}/tests/manual/menu_labels.txt"
            "-DPDFTOTEXT=${ORVELA_PDFTOTEXT}" "-DPDFINFO=${ORVELA_PDFINFO}"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/manual/check_manual.cmake")
endif()
