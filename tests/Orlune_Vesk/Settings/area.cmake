# The settings pane's views, drawn offscreen like the kit's over the real settings model and a
# private settings file (the keyring tests use the private Secret Service when it runs), with
# their pictures in build/<preset>/settings-pane/. The shortcut recorder against real X11 grabs
# is tested with the hot key.
include(${CMAKE_SOURCE_DIR}/tests/OrluneUI/qt-test.cmake)
# The feature tests' fakes have a step named emit, Qt's keyword.
target_compile_definitions(${exe} PRIVATE QT_NO_KEYWORDS)
