# The tray panel's views, drawn offscreen like the kit's: no display, no services. The window's
# placement and focus rules, which need the X server, are tested with the shell.
include(${CMAKE_SOURCE_DIR}/tests/OrluneUI/qt-test.cmake)
# The feature tests' scripted transcriber has a step named emit, Qt's keyword.
target_compile_definitions(${exe} PRIVATE QT_NO_KEYWORDS)
