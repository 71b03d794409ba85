# Every third-party library comes from a Debian package (scripts/install-deps).

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

function(orlune_pkg name)
    pkg_check_modules(${name} REQUIRED IMPORTED_TARGET GLOBAL ${ARGN})
    add_library(orlune::${name} ALIAS PkgConfig::${name})
endfunction()

orlune_pkg(icu icu-uc icu-i18n)
orlune_pkg(curl libcurl)
orlune_pkg(secret libsecret-1)
orlune_pkg(gio gio-2.0)
orlune_pkg(systemd libsystemd)
orlune_pkg(sqlite sqlite3)
# The PostgreSQL client for the note sync record service a user runs for several machines.
orlune_pkg(pq libpq)
orlune_pkg(pulse libpulse)
orlune_pkg(ffmpeg libavformat libavcodec libavutil libswresample)
# Debian's sphinxbase.pc names /usr/include/sphinxbase, which the package does not ship; an
# imported target with a missing include folder fails to generate, so keep only real folders.
pkg_check_modules(pocketsphinx REQUIRED pocketsphinx sphinxbase)
add_library(orlune_pocketsphinx INTERFACE)
foreach(dir ${pocketsphinx_INCLUDE_DIRS})
    if(IS_DIRECTORY ${dir})
        target_include_directories(orlune_pocketsphinx SYSTEM INTERFACE ${dir})
    endif()
endforeach()
target_link_libraries(orlune_pocketsphinx INTERFACE ${pocketsphinx_LINK_LIBRARIES})
add_library(orlune::pocketsphinx ALIAS orlune_pocketsphinx)

if(ORLUNE_BUILD_UI)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg DBus Test)
    orlune_pkg(xcb xcb xcb-keysyms xcb-ewmh xcb-xkb xtst x11)
    orlune_pkg(atspi atspi-2)
    # The front program's one call, and the thread set-up libatspi's library needs.
    orlune_pkg(dbus dbus-1)
endif()

if(ORLUNE_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

if(ORLUNE_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
