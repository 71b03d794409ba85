# The tool is run as a user runs it: its path comes from the build.
add_dependencies(${exe} orlune-refine)
target_compile_definitions(${exe} PRIVATE ORLUNE_REFINE_TOOL="$<TARGET_FILE:orlune-refine>")
