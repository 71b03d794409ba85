# cmake -DROOT=<folder> -DBUILD=<build folder> -P InstallIntoRoot.cmake
#
# `cmake --install` of the build with the package's prefix into an empty ROOT (DESTDIR). Its
# listing of every file goes to ROOT.log, so a failure says what it was doing.
file(REMOVE_RECURSE "${ROOT}")
file(MAKE_DIRECTORY "${ROOT}")
set(ENV{DESTDIR} "${ROOT}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix /usr
    OUTPUT_FILE "${ROOT}.log" ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}): ${errors}\nlisting: ${ROOT}.log")
endif()
