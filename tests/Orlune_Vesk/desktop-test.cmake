# Shared by the desktop test areas: a QApplication on the private X server (scripts/services/
# x11.sh) and session bus, the helpers in Support/, and the test window program.
target_sources(${exe} PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Support/DesktopTestApplication.cc
    ${CMAKE_CURRENT_LIST_DIR}/Support/DesktopTesting.cc)
target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(${exe} PRIVATE Qt6::Test)
if(NOT TARGET orlune-test-text-window)
    add_executable(orlune-test-text-window ${CMAKE_CURRENT_LIST_DIR}/Support/TextWindow.cc)
    target_link_libraries(orlune-test-text-window PRIVATE Qt6::Widgets orlune_warnings)
endif()
add_dependencies(${exe} orlune-test-text-window orlune-vesk)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_TEST_TEXT_WINDOW="$<TARGET_FILE:orlune-test-text-window>"
    ORLUNE_VESK_BINARY="$<TARGET_FILE:orlune-vesk>")
# One X server and one session bus name for every desktop test: they grab keys, move the focus
# and own "dev.eriverizav.ori".
list(APPEND AREA_TEST_PROPERTIES RESOURCE_LOCK x11-desktop)
# libxkbcommon-x11 (which Qt's X11 platform loads the keymap with) reads a string through
# strndup with a length past its buffer's end; strict string checks report that in every
# program that opens an X11 window, so they are off for these tests only.
list(APPEND AREA_TEST_PROPERTIES
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
