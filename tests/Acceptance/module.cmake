# The acceptance tests drive the built orlune-vesk from outside, as a person and a screen reader
# reach it: through the accessibility bus and real key events on the private X server. Their
# harness (Harness/) is one helper library; every other folder is an area of journeys.
set(MODULE_HELPER_FOLDERS Harness)
if(NOT TARGET OrluneAcceptanceHarness)
    file(GLOB harness_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/Harness/*.cpp")
    add_library(OrluneAcceptanceHarness STATIC ${harness_sources}
        # The desktop tests' waiting and test-window helpers keep their one home.
        ${CMAKE_SOURCE_DIR}/tests/Orlune_Vesk/Support/DesktopTesting.cc)
    target_include_directories(OrluneAcceptanceHarness PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(OrluneAcceptanceHarness
        PUBLIC OrluneCore OrluneTestProcess orlune_test_base Qt6::Widgets Qt6::DBus Qt6::Test
               orlune::atspi orlune::xcb
        PRIVATE orlune_warnings)
    if(NOT TARGET orlune-test-text-window)
        add_executable(orlune-test-text-window
            ${CMAKE_SOURCE_DIR}/tests/Orlune_Vesk/Support/TextWindow.cc)
        target_link_libraries(orlune-test-text-window PRIVATE Qt6::Widgets orlune_warnings)
    endif()
    target_compile_definitions(OrluneAcceptanceHarness PUBLIC
        ORLUNE_TEST_TEXT_WINDOW="$<TARGET_FILE:orlune-test-text-window>"
        ORLUNE_VESK_BINARY="$<TARGET_FILE:orlune-vesk>")
endif()
