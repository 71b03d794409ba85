# The hot-key HUD's views and its host over a real quick-dictation controller, drawn offscreen
# like the kit's: no display, no services. The hot key and the window on the X server are
# tested with the shell's desktop tests.
include(${CMAKE_SOURCE_DIR}/tests/OrluneUI/qt-test.cmake)
# The feature tests' scripted transcriber has a step named emit, Qt's keyword.
target_compile_definitions(${exe} PRIVATE QT_NO_KEYWORDS)
