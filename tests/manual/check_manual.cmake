# Checks the built manual: a PDF, at least one page per chapter, and every
# menu label in its text.
# cmake -DPDF=... -DCHAPTERS=capitulos.txt -DLABELS=menu_labels.txt
#       -DPDFTOTEXT=... -DPDFINFO=... -P check_manual.cmake

foreach(var PDF CHAPTERS LABELS PDFTOTEXT PDFINFO)
    if(NOT ${var})
        message(FATAL_ERROR "${var} not given (pdftotext and pdfinfo come with poppler-utils)")
    endif()
endforeach()

if(NOT EXISTS "${PDF}")
    message(FATAL_ERROR "no manual at ${PDF}")
endif()
file(READ "${PDF}" head LIMIT 4 HEX)
if(NOT head STREQUAL "25504446") # "%PDF"
    message(FATAL_ERROR "the manual does not start with %PDF (bytes ${head})")
endif()

# Chapters: distinct files named in the chapter list.
file(STRINGS "${CHAPTERS}" lines ENCODING UTF-8)
set(chapters)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
        continue()
    endif()
    string(REGEX MATCH "^[^ \t]+" file "${line}")
    list(APPEND chapters "${file}")
endforeach()
list(REMOVE_DUPLICATES chapters)
list(LENGTH chapters chapter_count)

execute_process(COMMAND "${PDFINFO}" "${PDF}" OUTPUT_VARIABLE info RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pdfinfo cannot read the manual:\n${info}")
endif()
string(REGEX MATCH "Pages:[ \t]+([0-9]+)" _ "${info}")
set(pages "${CMAKE_MATCH_1}")
if(pages LESS chapter_count)
    message(FATAL_ERROR "${pages} pages for ${chapter_count} chapters")
endif()

execute_process(COMMAND "${PDFTOTEXT}" -enc UTF-8 "${PDF}" -
    OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pdftotext cannot read the manual")
endif()
# A label may be broken across lines or pages.
string(ASCII 12 form_feed)
string(REGEX REPLACE "[ \t\r\n${form_feed}]+" " " text "${text}")
# The PDF may set "fi" and "fl" as ligatures.
string(REPLACE "ﬁ" "fi" text "${text}")
string(REPLACE "ﬂ" "fl" text "${text}")
file(STRINGS "${LABELS}" labels ENCODING UTF-8)
set(missing)
foreach(label IN LISTS labels)
    string(FIND "${text}" "${label}" at)
    if(at EQUAL -1)
        list(APPEND missing "${label}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "menu labels missing from the manual: ${missing}")
endif()
message(STATUS "manual: ${pages} pages, ${chapter_count} chapters, every menu label present")
