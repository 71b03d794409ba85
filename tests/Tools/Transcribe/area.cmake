# The tool is run as a user runs it: its path comes from the build. Its Moonshine engine runs on
# the project's fake library, which the settings point it to.
include(${CMAKE_SOURCE_DIR}/tests/Support/Moonshine/FakeMoonshineLibrary.cmake)
add_dependencies(${exe} orlune-transcribe orlune-fake-moonshine)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_TRANSCRIBE_TOOL="$<TARGET_FILE:orlune-transcribe>"
    ORLUNE_FAKE_MOONSHINE="$<TARGET_FILE:orlune-fake-moonshine>")
