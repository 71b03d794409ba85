include(${CMAKE_CURRENT_LIST_DIR}/../desktop-test.cmake)
# The whole application records from the shared pipe source.
list(APPEND AREA_TEST_PROPERTIES RESOURCE_LOCK pulseaudio)
# The take crash test kills this writer with SIGKILL while it records.
if(NOT TARGET orlune-take-crash-writer)
    add_executable(orlune-take-crash-writer
        ${CMAKE_CURRENT_LIST_DIR}/TakeWriter/TakeWriterMain.cc)
    target_link_libraries(orlune-take-crash-writer PRIVATE OrluneSpeech orlune_warnings)
endif()
add_dependencies(${exe} orlune-take-crash-writer)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_TAKE_CRASH_WRITER="$<TARGET_FILE:orlune-take-crash-writer>")
