# Read by the area.cmake of every acceptance area: the harness, the QApplication on the private X
# server and session bus, the failure artifacts, and the programs the journeys start.
target_sources(${exe} PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/Orlune_Vesk/Support/DesktopTestApplication.cc
    ${CMAKE_CURRENT_LIST_DIR}/Harness/FailureArtifactsEnvironment.cc)
list(APPEND AREA_LIBRARIES OrluneAcceptanceHarness)
add_dependencies(${exe} orlune-test-text-window orlune-vesk)
# One X server, one session bus name and one tray watcher for every journey, and the shared
# pipe source: they run one at a time, and not beside the desktop tests.
list(APPEND AREA_TEST_PROPERTIES RESOURCE_LOCK x11-desktop RESOURCE_LOCK pulseaudio)
# Beside the area's own label, one for them all: ctest -L '^Acceptance$'.
list(APPEND AREA_TEST_PROPERTIES LABELS Acceptance)
# As for the desktop tests: libxkbcommon-x11 reads past a string's end through strndup.
list(APPEND AREA_TEST_PROPERTIES
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
