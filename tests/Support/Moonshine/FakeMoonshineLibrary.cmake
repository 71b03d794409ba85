# The project's stand-in for the Moonshine library: a shared object named libmoonshine.so in a
# folder of its own, loaded by the tests (and the tool tests) with dlopen as the real one would be.
if(NOT TARGET orlune-fake-moonshine)
    add_library(orlune-fake-moonshine SHARED
        ${CMAKE_SOURCE_DIR}/tests/Support/Moonshine/FakeMoonshineLibrary.cc)
    target_include_directories(orlune-fake-moonshine PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(orlune-fake-moonshine PRIVATE orlune_warnings)
    set_target_properties(orlune-fake-moonshine PROPERTIES
        OUTPUT_NAME moonshine
        NO_SONAME ON
        CXX_VISIBILITY_PRESET hidden
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake-moonshine)
endif()
