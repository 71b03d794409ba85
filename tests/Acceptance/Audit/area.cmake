include(${CMAKE_CURRENT_LIST_DIR}/../acceptance-area.cmake)
# The audit's own window, with its faults made on purpose.
if(NOT TARGET orlune-test-audit-window)
    add_executable(orlune-test-audit-window ${CMAKE_CURRENT_LIST_DIR}/AuditWindow.cc)
    target_link_libraries(orlune-test-audit-window PRIVATE Qt6::Widgets orlune_warnings)
endif()
add_dependencies(${exe} orlune-test-audit-window)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_TEST_AUDIT_WINDOW="$<TARGET_FILE:orlune-test-audit-window>")
