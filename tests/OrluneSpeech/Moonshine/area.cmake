# The binding loads the project's fake Moonshine library by path, as the real one would be
# loaded; the installs run against a loopback model host on cpp-httplib (a shared library on
# Debian).
include(${CMAKE_SOURCE_DIR}/tests/Support/Moonshine/FakeMoonshineLibrary.cmake)
add_dependencies(${exe} orlune-fake-moonshine)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_FAKE_MOONSHINE="$<TARGET_FILE:orlune-fake-moonshine>")
find_library(ORLUNE_CPP_HTTPLIB cpp-httplib REQUIRED)
target_link_libraries(${exe} PRIVATE ${ORLUNE_CPP_HTTPLIB})
