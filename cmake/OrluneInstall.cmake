# What `cmake --install` adds beside the programs (orlune_application and orlune_tools install
# those): the desktop entry, the application icon, the AppStream metadata, the kit's fonts and
# symbols, and the package's copyright and changelog. All of it belongs to the desktop
# application, so nothing here is made without the Qt front end.

set(ORLUNE_PACKAGE_MAINTAINER "The Orlune Vesk developers <orlune-vesk@eriverizav.dev>"
    CACHE STRING "Name and address of whoever answers for the Debian package")

if(NOT ORLUNE_BUILD_UI)
    return()
endif()

set(ORLUNE_APP_ID dev.eriverizav.ori)
set(ORLUNE_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/orlune-vesk")

# The release the metadata lists first is the one being built; the changelog is made from it.
set(metainfo "${CMAKE_SOURCE_DIR}/data/${ORLUNE_APP_ID}.metainfo.xml")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${metainfo}")
file(READ "${metainfo}" metainfo_text)
if(NOT metainfo_text MATCHES "<release version=\"([^\"]+)\" date=\"([0-9]+-[0-9]+-[0-9]+)\"")
    message(FATAL_ERROR "${metainfo} lists no release with a version and a date")
endif()
set(ORLUNE_RELEASE_VERSION "${CMAKE_MATCH_1}")
set(release_date "${CMAKE_MATCH_2}")
if(NOT ORLUNE_RELEASE_VERSION STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${metainfo} lists release ${ORLUNE_RELEASE_VERSION} first, but the "
        "project is version ${PROJECT_VERSION}: add the release to the metadata")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d "${release_date}"
    OUTPUT_VARIABLE ORLUNE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)

if(NOT EXISTS "${ORLUNE_KIT_ASSETS_DIR}/fonts" OR NOT EXISTS "${ORLUNE_KIT_ASSETS_DIR}/symbols")
    message(WARNING "${ORLUNE_KIT_ASSETS_DIR} holds no kit assets: the build needs their licence "
        "texts and the install their files; scripts/install-kit-assets fetches them")
endif()

find_program(ORLUNE_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ORLUNE_GZIP gzip REQUIRED)

# The icon's PNG sizes in the hicolor theme, drawn from the one SVG at build time.
set(icon_svg "${CMAKE_SOURCE_DIR}/data/icons/${ORLUNE_APP_ID}.svg")
set(icon_root "${CMAKE_BINARY_DIR}/desktop/icons/hicolor")
set(desktop_outputs "")
foreach(size 16 22 24 32 48 64 128 256 512)
    set(png "${icon_root}/${size}x${size}/apps/${ORLUNE_APP_ID}.png")
    add_custom_command(OUTPUT "${png}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_root}/${size}x${size}/apps"
        COMMAND ${ORLUNE_RSVG_CONVERT} --width ${size} --height ${size} --output "${png}"
            "${icon_svg}"
        DEPENDS "${icon_svg}"
        COMMENT "Drawing the ${size} pixel application icon"
        VERBATIM)
    list(APPEND desktop_outputs "${png}")
endforeach()

set(doc_root "${CMAKE_BINARY_DIR}/desktop/doc")
configure_file("${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in" "${doc_root}/changelog"
    @ONLY)
# -n keeps the time out of the archive, so the same sources make the same package.
add_custom_command(OUTPUT "${doc_root}/changelog.gz"
    COMMAND ${ORLUNE_GZIP} -9 -n -f -k "${doc_root}/changelog"
    DEPENDS "${doc_root}/changelog"
    VERBATIM)
add_custom_command(OUTPUT "${doc_root}/copyright"
    COMMAND ${CMAKE_COMMAND} "-DTEMPLATE=${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in"
        "-DASSETS=${ORLUNE_KIT_ASSETS_DIR}" "-DMAINTAINER=${ORLUNE_PACKAGE_MAINTAINER}"
        "-DOUTPUT=${doc_root}/copyright" -P "${CMAKE_SOURCE_DIR}/cmake/OrluneDebianCopyright.cmake"
    DEPENDS "${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in"
        "${CMAKE_SOURCE_DIR}/cmake/OrluneDebianCopyright.cmake"
        "${ORLUNE_KIT_ASSETS_DIR}/fonts/Newsreader-LICENSE"
        "${ORLUNE_KIT_ASSETS_DIR}/fonts/SchibstedGrotesk-LICENSE"
        "${ORLUNE_KIT_ASSETS_DIR}/symbols/LICENSE"
    VERBATIM)
list(APPEND desktop_outputs "${doc_root}/changelog.gz" "${doc_root}/copyright")
add_custom_target(orlune-desktop-files ALL DEPENDS ${desktop_outputs})

install(FILES "${CMAKE_SOURCE_DIR}/data/${ORLUNE_APP_ID}.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${metainfo}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${icon_svg}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
# The tray's monochrome icons, which a panel draws in its own text colour.
install(FILES "${CMAKE_SOURCE_DIR}/data/icons/${ORLUNE_APP_ID}-symbolic.svg"
    "${CMAKE_SOURCE_DIR}/data/icons/${ORLUNE_APP_ID}-warning-symbolic.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps")
install(DIRECTORY "${icon_root}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")
install(FILES "${doc_root}/changelog.gz" "${doc_root}/copyright" DESTINATION "${ORLUNE_DOC_DIR}")
# The fonts and symbols where KitAssets finds them from the installed programs; the stamp of
# install-kit-assets is of no use there.
install(DIRECTORY "${ORLUNE_KIT_ASSETS_DIR}/" DESTINATION "${ORLUNE_KIT_ASSETS_INSTALL_DIR}"
    PATTERN ".installed" EXCLUDE)
