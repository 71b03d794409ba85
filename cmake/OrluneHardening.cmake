# Optimised builds (the release preset, what scripts/package ships, a plain RelWithDebInfo
# build) are hardened as Debian hardens its packages: with what dpkg-buildflags gives when every
# hardening feature is on (stack protector, _FORTIFY_SOURCE=2, full RELRO with BIND_NOW; PIE is
# the compiler's default) and its path mapping, which keeps the building machine's folders out
# of the programs. Its -g -O2 are left to the build type. Debug and sanitizer builds stay as
# they are: _FORTIFY_SOURCE needs optimisation and gets in the sanitizers' way.
option(ORLUNE_HARDENING "Build optimised programs with Debian's hardening flags" ON)
set(ORLUNE_HARDENED OFF)
if(NOT ORLUNE_HARDENING OR ORLUNE_SANITIZE
   OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    return()
endif()

find_program(ORLUNE_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(_orlune_buildflags out area)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            "DEB_${area}_MAINT_STRIP=-g -O2" ${ORLUNE_DPKG_BUILDFLAGS} --get ${area}
        WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

_orlune_buildflags(_hardening_cpp CPPFLAGS)
_orlune_buildflags(_hardening_c CFLAGS)
_orlune_buildflags(_hardening_cxx CXXFLAGS)
_orlune_buildflags(_hardening_ld LDFLAGS)
add_compile_options(${_hardening_cpp} "$<$<COMPILE_LANGUAGE:C>:${_hardening_c}>"
    "$<$<COMPILE_LANGUAGE:CXX>:${_hardening_cxx}>")
add_link_options(${_hardening_ld})
set(ORLUNE_HARDENED ON)
message(STATUS "Hardened with dpkg-buildflags: ${_hardening_cpp} ${_hardening_cxx} ${_hardening_ld}")
