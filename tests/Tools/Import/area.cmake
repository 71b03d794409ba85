# The tool is run as a user runs it: its path comes from the build.
add_dependencies(${exe} orlune-import)
target_compile_definitions(${exe} PRIVATE ORLUNE_IMPORT_TOOL="$<TARGET_FILE:orlune-import>")
