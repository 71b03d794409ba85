# Qt's icon theme lookup and the kit's assets lookup need the QApplication on the offscreen
# platform; every test reads the root the fixture installs.
include(${CMAKE_SOURCE_DIR}/tests/OrluneUI/qt-test.cmake)
target_link_libraries(${exe} PRIVATE Qt6::Svg)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_INSTALLED_TREE="${ORLUNE_INSTALLED_TREE}"
    ORLUNE_KIT_ASSETS_DIR="${ORLUNE_KIT_ASSETS_DIR}"
    ORLUNE_INSTALL_LIBEXECDIR="${CMAKE_INSTALL_LIBEXECDIR}")
list(APPEND AREA_TEST_PROPERTIES FIXTURES_REQUIRED installed-tree)
# The install needs every program it installs built.
get_property(installed_programs GLOBAL PROPERTY ORLUNE_INSTALLED_PROGRAMS)
add_dependencies(${exe} ${installed_programs} orlune-desktop-files)
