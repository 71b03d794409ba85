# Runs the gallery tool as a user does: its path comes from the build.
add_dependencies(${exe} orlune-kit-gallery)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_KIT_GALLERY_TOOL="$<TARGET_FILE:orlune-kit-gallery>")
list(APPEND AREA_TEST_PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
