# Project-wide compile flags: warnings for our own targets, sanitizers for everything.

add_library(orlune_warnings INTERFACE)
target_compile_options(orlune_warnings INTERFACE -Wall -Wextra -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wno-missing-field-initializers)
# GCC 12 with optimisation reports -Wrestrict on ordinary std::string concatenation (GCC bug
# 105329) and -Wmaybe-uninitialized on std::optional/std::variant members of aggregates; both
# are false positives that would stop an optimised build. -Wrestrict is therefore off for GCC 12
# altogether; -Wmaybe-uninitialized stays a warning, not an error, in optimised builds. The
# sanitizer presets are Debug builds optimised by -O1 in CMAKE_CXX_FLAGS, and count as optimised.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(orlune_warnings INTERFACE -Wno-restrict)
    if(CMAKE_CXX_FLAGS MATCHES "(^| )-O[1-9s]")
        target_compile_options(orlune_warnings INTERFACE -Wno-error=maybe-uninitialized)
    else()
        target_compile_options(orlune_warnings INTERFACE
            $<$<NOT:$<CONFIG:Debug>>:-Wno-error=maybe-uninitialized>)
    endif()
endif()
if(ORLUNE_WERROR)
    target_compile_options(orlune_warnings INTERFACE -Werror)
endif()

if(ORLUNE_SANITIZE)
    list(JOIN ORLUNE_SANITIZE "," _orlune_san)
    add_compile_options(-fsanitize=${_orlune_san} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${_orlune_san})
    if("undefined" IN_LIST ORLUNE_SANITIZE)
        add_compile_options(-fno-sanitize-recover=undefined)
        # clang 14 cannot emit the indirect-call type check into split coroutine functions
        # ("Cannot represent a difference across sections").
        if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            add_compile_options(-fno-sanitize=function)
        endif()
    endif()
endif()
