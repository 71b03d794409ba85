# The application's own objects over the offscreen platform, where a window shown takes the
# focus and so makes the application active.
include(${CMAKE_SOURCE_DIR}/tests/OrluneUI/qt-test.cmake)
