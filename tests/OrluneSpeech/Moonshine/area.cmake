# The binding loads the project's fake Moonshine library by path, as the real one would be
# loaded.
include(${CMAKE_SOURCE_DIR}/tests/Support/Moonshine/FakeMoonshineLibrary.cmake)
add_dependencies(${exe} orlune-fake-moonshine)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_FAKE_MOONSHINE="$<TARGET_FILE:orlune-fake-moonshine>")
