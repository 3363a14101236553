# Runs lintian on the .deb in DEB_DIR and fails on any error (an "E:" line).
# cmake -DDEB_DIR=... -DLINTIAN=... -P check_lintian.cmake

file(GLOB debs "${DEB_DIR}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .deb in ${DEB_DIR}, found: ${debs}")
endif()
execute_process(COMMAND "${LINTIAN}" --tag-display-limit 0 ${debs}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian:\n${out}${err}")
if(out MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian reports errors")
endif()
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian failed with status ${rc}")
endif()
message(STATUS "lintian: no error")
