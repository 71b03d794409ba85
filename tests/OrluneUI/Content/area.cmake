include(${CMAKE_CURRENT_LIST_DIR}/../qt-test.cmake)
