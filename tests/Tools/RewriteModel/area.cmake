# The tool is run as a user runs it: its path comes from the build.
add_dependencies(${exe} orlune-rewrite-model)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_REWRITE_MODEL_TOOL="$<TARGET_FILE:orlune-rewrite-model>")
