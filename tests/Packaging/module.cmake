# The tests of an installed tree read what `cmake --install` of this build puts under /usr, in a
# root of their own (DESTDIR), as a package holds it: the root is made once before the first of
# them (the fixture "installed-tree") and removed after the last.
set(ORLUNE_INSTALLED_TREE "${CMAKE_BINARY_DIR}/Testing/Packaging/root")
add_test(NAME Packaging.InstallIntoAFreshRoot
    COMMAND ${CMAKE_COMMAND} "-DROOT=${ORLUNE_INSTALLED_TREE}" "-DBUILD=${CMAKE_BINARY_DIR}"
        -P "${CMAKE_CURRENT_LIST_DIR}/InstallIntoRoot.cmake")
add_test(NAME Packaging.RemoveTheRoot
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${ORLUNE_INSTALLED_TREE}" "${ORLUNE_INSTALLED_TREE}.log")
set_tests_properties(Packaging.InstallIntoAFreshRoot PROPERTIES
    FIXTURES_SETUP installed-tree LABELS Packaging-Install)
set_tests_properties(Packaging.RemoveTheRoot PROPERTIES
    FIXTURES_CLEANUP installed-tree LABELS Packaging-Install)
# An optimised build's programs are hardened (cmake/OrluneHardening.cmake): checked on the
# installed tree, as the package ships them.
if(ORLUNE_HARDENED)
    add_test(NAME Packaging.InstalledProgramsAreHardened
        COMMAND ${CMAKE_COMMAND} "-DROOT=${ORLUNE_INSTALLED_TREE}"
            -P "${CMAKE_CURRENT_LIST_DIR}/CheckHardening.cmake")
    set_tests_properties(Packaging.InstalledProgramsAreHardened PROPERTIES
        FIXTURES_REQUIRED installed-tree LABELS Packaging-Install)
endif()
