# cmake -DTEMPLATE=... -DASSETS=... -DMAINTAINER=... -DOUTPUT=... -P OrluneDebianCopyright.cmake
#
# Writes the package's copyright file: the template with the licence texts of the kit's fonts
# and symbols as they came with the pinned assets, in the file's paragraph form (each line
# indented by a space, an empty line as " .").

function(_licence_paragraph out text)
    string(REGEX REPLACE "[ \t\r]+\n" "\n" text "${text}")
    string(STRIP "${text}" text)
    # A semicolon would split a line in the list below: carry it through as a placeholder.
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(result "")
    foreach(line IN LISTS lines)
        if(line STREQUAL "")
            string(APPEND result " .\n")
        else()
            string(APPEND result " ${line}\n")
        endif()
    endforeach()
    string(REGEX REPLACE "\n$" "" result "${result}")
    string(REPLACE "<semicolon>" ";" result "${result}")
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The text of `file` from the first line that starts with `first`; an error when there is none,
# so that new assets with another licence cannot slip into the package unnoticed.
function(_licence_from out file first)
    file(READ "${file}" text)
    string(FIND "${text}" "${first}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${file} has no line starting \"${first}\"; check its licence")
    endif()
    string(SUBSTRING "${text}" ${at} -1 text)
    _licence_paragraph(paragraph "${text}")
    set(${out} "${paragraph}" PARENT_SCOPE)
endfunction()

# Both families come under the same licence text, given once.
_licence_from(ORLUNE_OFL_TEXT "${ASSETS}/fonts/Newsreader-LICENSE"
    "SIL OPEN FONT LICENSE Version 1.1")
_licence_from(other_ofl "${ASSETS}/fonts/SchibstedGrotesk-LICENSE"
    "SIL OPEN FONT LICENSE Version 1.1")
if(NOT other_ofl STREQUAL ORLUNE_OFL_TEXT)
    message(FATAL_ERROR "the two font families' licence texts differ; give each its own")
endif()
_licence_from(ORLUNE_EXPAT_TEXT "${ASSETS}/symbols/LICENSE" "Permission is hereby granted")
set(ORLUNE_PACKAGE_MAINTAINER "${MAINTAINER}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
