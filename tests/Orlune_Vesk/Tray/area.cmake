# The tray panel's views, drawn offscreen like the kit's: no display, no services. The window's
# placement and focus rules, which need the X server, are tested with the shell.
include(${CMAKE_SOURCE_DIR}/tests/OrluneUI/qt-test.cmake)
