include(${CMAKE_CURRENT_LIST_DIR}/../acceptance-area.cmake)
