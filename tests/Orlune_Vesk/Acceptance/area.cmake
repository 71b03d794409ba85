include(${CMAKE_CURRENT_LIST_DIR}/../desktop-test.cmake)
# The whole application records from the shared pipe source.
list(APPEND AREA_TEST_PROPERTIES RESOURCE_LOCK pulseaudio)
# Fifty whole takes in one test run longer than the default limit under the sanitizers.
list(APPEND AREA_TEST_PROPERTIES TIMEOUT 900)
# Every row of the delivery matrix has a name; ctest's list shows that alone.
set(AREA_DISCOVERY_OPTIONS NO_PRETTY_VALUES)
