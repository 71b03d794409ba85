include(${CMAKE_CURRENT_LIST_DIR}/../desktop-test.cmake)
