# The tool is run as a user runs it: its path comes from the build. The two-machine tests use
# the private keyring and PostgreSQL server of the test services.
add_dependencies(${exe} orlune-note-sync)
target_compile_definitions(${exe} PRIVATE ORLUNE_NOTE_SYNC_TOOL="$<TARGET_FILE:orlune-note-sync>")
