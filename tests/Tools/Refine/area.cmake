# The tool is run as a user runs it: its path comes from the build.
add_dependencies(${exe} orlune-refine)
target_compile_definitions(${exe} PRIVATE ORLUNE_REFINE_TOOL="$<TARGET_FILE:orlune-refine>")
# The provider fakes of the online polish run on cpp-httplib, a shared library on Debian.
find_library(ORLUNE_CPP_HTTPLIB cpp-httplib REQUIRED)
target_link_libraries(${exe} PRIVATE ${ORLUNE_CPP_HTTPLIB})
