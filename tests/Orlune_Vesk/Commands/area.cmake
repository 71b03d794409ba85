include(${CMAKE_CURRENT_LIST_DIR}/../desktop-test.cmake)
# A process that takes the application's bus name as another user's program would.
if(NOT TARGET orlune-test-bus-squatter)
    add_executable(orlune-test-bus-squatter
        ${CMAKE_CURRENT_LIST_DIR}/../Support/BusSquatter.cc)
    target_link_libraries(orlune-test-bus-squatter PRIVATE orlune::systemd orlune_warnings)
endif()
add_dependencies(${exe} orlune-test-bus-squatter)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_TEST_BUS_SQUATTER="$<TARGET_FILE:orlune-test-bus-squatter>")
