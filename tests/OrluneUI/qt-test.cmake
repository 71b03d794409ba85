# Shared by the Qt test areas: the QApplication before the first test, Qt Test for input
# events, and the offscreen platform so the tests need no display.
target_sources(${exe} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/QtTestApplication.cpp)
target_link_libraries(${exe} PRIVATE Qt6::Test)
list(APPEND AREA_TEST_PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
