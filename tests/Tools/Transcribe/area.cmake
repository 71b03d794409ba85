# The tool is run as a user runs it: its path comes from the build.
add_dependencies(${exe} orlune-transcribe)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_TRANSCRIBE_TOOL="$<TARGET_FILE:orlune-transcribe>")
# The loopback transcription service of the test support needs cpp-httplib (a shared library in
# Debian), after the support library on the link line.
find_library(ORLUNE_CPP_HTTPLIB cpp-httplib REQUIRED)
set(AREA_LIBRARIES OrluneTestSupport ${ORLUNE_CPP_HTTPLIB})
