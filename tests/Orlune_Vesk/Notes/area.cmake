# The notes pane offscreen over a real workspace on a library in a temporary folder; the
# dictation tests record from the shared pipe source of the private sound server.
include(${CMAKE_SOURCE_DIR}/tests/OrluneUI/qt-test.cmake)
target_compile_definitions(${exe} PRIVATE QT_NO_KEYWORDS)
list(APPEND AREA_TEST_PROPERTIES RESOURCE_LOCK pulseaudio)
