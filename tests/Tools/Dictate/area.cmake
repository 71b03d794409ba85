# The tool is run as a user runs it: its path comes from the build. It records from the one
# private sound server.
add_dependencies(${exe} orlune-dictate)
target_compile_definitions(${exe} PRIVATE ORLUNE_DICTATE_TOOL="$<TARGET_FILE:orlune-dictate>")
set(AREA_TEST_PROPERTIES RESOURCE_LOCK pulseaudio)
