# The panes of the main window and their shared parts, drawn offscreen like the kit's on a
# virtual clock, the library panes over the real workspace (a SQLite library in a private
# folder). Each pane's tests live in a folder of their own here; pictures go to
# build/<preset>/panes/.
include(${CMAKE_SOURCE_DIR}/tests/OrluneUI/qt-test.cmake)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_PANE_PICTURES="${CMAKE_BINARY_DIR}/panes")
