# The main window over the real root model and workspace (a SQLite library in a private
# folder), drawn offscreen like the kit's, on a virtual clock; its pictures go to
# build/<preset>/main-window/.
include(${CMAKE_SOURCE_DIR}/tests/OrluneUI/qt-test.cmake)
target_compile_definitions(${exe} PRIVATE QT_NO_KEYWORDS
    ORLUNE_MAIN_WINDOW_PICTURES="${CMAKE_BINARY_DIR}/main-window")
