# The crash-safety test kills this writer with SIGKILL while it saves.
if(NOT TARGET orlune-store-crash-writer)
    add_executable(orlune-store-crash-writer
        ${CMAKE_CURRENT_LIST_DIR}/CrashWriter/CrashWriterMain.cc)
    target_link_libraries(orlune-store-crash-writer PRIVATE OrluneData orlune_warnings)
endif()
add_dependencies(${exe} orlune-store-crash-writer)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_STORE_CRASH_WRITER="$<TARGET_FILE:orlune-store-crash-writer>")
