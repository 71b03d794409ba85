# The crash-safety test kills this writer with SIGKILL while it saves settings.
if(NOT TARGET orlune-settings-crash-writer)
    add_executable(orlune-settings-crash-writer
        ${CMAKE_CURRENT_LIST_DIR}/CrashWriter/SettingsCrashWriterMain.cc)
    target_link_libraries(orlune-settings-crash-writer PRIVATE OrluneCore orlune_warnings)
endif()
add_dependencies(${exe} orlune-settings-crash-writer)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_SETTINGS_CRASH_WRITER="$<TARGET_FILE:orlune-settings-crash-writer>")
