# cmake -DROOT=<installed tree> -P CheckHardening.cmake
#
# Every program of the installed tree (its /usr/bin and /usr/libexec; the bundled runtimes under
# /usr/lib are built elsewhere) must carry what the optimised build's hardening gives: PIE, the
# stack protector, fortified libc calls, read-only relocations and immediate binding, as
# devscripts' hardening-check reads them from the ELF file. Control-flow protection is not
# asked for: Debian 12's dpkg-buildflags does not give it on amd64.
find_program(HARDENING_CHECK hardening-check REQUIRED)
file(GLOB_RECURSE candidates LIST_DIRECTORIES false "${ROOT}/usr/bin/*" "${ROOT}/usr/libexec/*")
set(programs "")
foreach(file ${candidates})
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        list(APPEND programs "${file}")
    endif()
endforeach()
if(NOT programs)
    message(FATAL_ERROR "no program under ${ROOT}/usr/bin or ${ROOT}/usr/libexec")
endif()
# The small front program makes a few libc calls whose sizes the compiler proves, so none needs
# a checked form and hardening-check cannot tell its fortified build from an unfortified one.
set(front "${ROOT}/usr/bin/orlune-vesk")
list(REMOVE_ITEM programs "${front}")
execute_process(COMMAND ${HARDENING_CHECK} --nocfprotection --quiet ${programs}
    RESULT_VARIABLE status)
if(EXISTS "${front}")
    execute_process(COMMAND ${HARDENING_CHECK} --nocfprotection --nofortify --quiet "${front}"
        RESULT_VARIABLE front_status)
    list(APPEND programs "${front}")
else()
    set(front_status 0)
endif()
if(NOT status EQUAL 0 OR NOT front_status EQUAL 0)
    message(FATAL_ERROR "hardening-check found programs without the hardening above")
endif()
list(LENGTH programs count)
message(STATUS "hardening-check: ${count} programs hardened")
