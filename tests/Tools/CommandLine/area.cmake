# Every tool is run as a user runs it, from the build's folder. Only their command lines are
# tried, so no service is needed.
set(AREA_LIBRARIES OrluneTestFiles OrluneTestProcess)
set(command_line_tools orlune-capture orlune-dictate orlune-import orlune-keyboard-peer
    orlune-note-sync orlune-refine orlune-rewrite-model orlune-transcribe)
if(ORLUNE_BUILD_UI)
    list(APPEND command_line_tools orlune-kit-gallery)
    target_compile_definitions(${exe} PRIVATE ORLUNE_WITH_KIT_GALLERY=1)
endif()
add_dependencies(${exe} ${command_line_tools})
target_compile_definitions(${exe} PRIVATE ORLUNE_TOOLS_DIR="$<TARGET_FILE_DIR:orlune-dictate>")
list(APPEND AREA_TEST_PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
