# The one rule for where the programs find the runtime libraries the build ships beside them
# (Core/Paths/BundledRuntimeFolder.hpp): a build tree's programs look in this build folder,
# which the marker below tells them they run from; installed ones only in
# <prefix>/<libdir>/orlune-vesk/<runtime>, reached from their own folder by a relative path, so
# no folder of the building machine is compiled into any program. The runtimes' own cmake files
# fill ORLUNE_BUNDLED_RUNTIMES_BUILD_DIR/<runtime> and install into
# ORLUNE_BUNDLED_RUNTIMES_INSTALL_DIR/<runtime> (relative to the prefix, for packaging).
include(GNUInstallDirs)
set(ORLUNE_BUNDLED_RUNTIMES_BUILD_DIR "${CMAKE_BINARY_DIR}")
set(ORLUNE_BUNDLED_RUNTIMES_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/orlune-vesk")
file(RELATIVE_PATH _bundled_runtimes_from_bindir "${CMAKE_INSTALL_FULL_BINDIR}"
    "${CMAKE_INSTALL_FULL_LIBDIR}/orlune-vesk")
file(WRITE "${CMAKE_BINARY_DIR}/.orlune-build-tree"
    "Programs in this folder load their bundled runtimes from beside themselves.\n")
set_source_files_properties("${CMAKE_SOURCE_DIR}/Core/Paths/BundledRuntimeFolder.cpp" PROPERTIES
    COMPILE_DEFINITIONS "ORLUNE_BUNDLED_RUNTIMES_FROM_BINDIR=\"${_bundled_runtimes_from_bindir}\"")

# Installs a runtime's files into `destination` (relative to the prefix). Its libraries come
# from npm unstripped, as install(FILES) would leave them; an install that strips (cpack's, for
# the package, or cmake --install --strip) strips them as Debian ships libraries, keeping the
# dynamic symbols dlopen binds.
function(orlune_install_bundled_runtime destination)
    install(FILES ${ARGN} DESTINATION "${destination}")
    foreach(file ${ARGN})
        get_filename_component(name "${file}" NAME)
        if(name MATCHES "\\.so$")
            install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
        --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\"
        COMMAND_ERROR_IS_FATAL ANY)
endif()")
        endif()
    endforeach()
endfunction()
