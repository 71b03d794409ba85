# Targets are made from folders: a module is every .cpp under its folder, a test executable is
# one area folder under tests/<Module>/, a tool or benchmark is one folder under tools/ or bench/.
# Adding a file needs no CMake edit; CONFIGURE_DEPENDS re-globs on the next build.

function(_orlune_sources out folder)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# orlune_module(<target> <folder> DEPS <libs...>)
function(orlune_module target folder)
    cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
    _orlune_sources(srcs ${folder})
    if(srcs)
        add_library(${target} STATIC ${srcs})
        target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${M_DEPS} PRIVATE orlune_warnings)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${M_DEPS})
    endif()
    if(target MATCHES "^OrluneUI$")
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
endfunction()

# orlune_application(<exe> <folder> DEPS <libs...>): everything under the folder but its
# main.cpp is the static library <exe>-shell (what the tests of tests/<folder>/ link); main.cpp
# alone makes the executable.
function(orlune_application target folder)
    cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
    _orlune_sources(srcs ${folder})
    set(entry "${CMAKE_SOURCE_DIR}/${folder}/main.cpp")
    list(REMOVE_ITEM srcs "${entry}")
    if(NOT EXISTS "${entry}")
        return()
    endif()
    add_library(${target}-shell STATIC ${srcs})
    set_target_properties(${target}-shell PROPERTIES AUTOMOC ON)
    target_include_directories(${target}-shell PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target}-shell PUBLIC ${M_DEPS} PRIVATE orlune_warnings)
    add_executable(${target} "${entry}")
    target_link_libraries(${target} PRIVATE ${target}-shell orlune_warnings)
endfunction()

# Each folder tools/<name>/ becomes the executable <name>. An optional tools/<name>/tool.cmake,
# read before the target is made, may set TOOL_NEEDS_UI to ON: the tool then links OrluneUI
# (with AUTOMOC) and is built only when ORLUNE_BUILD_UI is on.
function(orlune_tools root)
    cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
    file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${root}/*")
    foreach(dir ${dirs})
        if(IS_DIRECTORY ${dir})
            get_filename_component(name ${dir} NAME)
            file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
            set(TOOL_NEEDS_UI OFF)
            if(EXISTS "${dir}/tool.cmake")
                include("${dir}/tool.cmake")
            endif()
            if(TOOL_NEEDS_UI AND NOT ORLUNE_BUILD_UI)
                continue()
            endif()
            if(srcs)
                add_executable(${name} ${srcs})
                target_link_libraries(${name} PRIVATE ${M_DEPS} orlune_warnings)
                if(TOOL_NEEDS_UI)
                    set_target_properties(${name} PROPERTIES AUTOMOC ON)
                    target_link_libraries(${name} PRIVATE OrluneUI)
                endif()
            endif()
        endif()
    endforeach()
endfunction()

# Each folder bench/<name>/ becomes the executable bench-<name>.
function(orlune_benchmarks root)
    cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
    file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${root}/*")
    foreach(dir ${dirs})
        if(IS_DIRECTORY ${dir})
            get_filename_component(name ${dir} NAME)
            file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
            if(srcs)
                add_executable(bench-${name} ${srcs})
                target_link_libraries(bench-${name}
                    PRIVATE ${M_DEPS} benchmark::benchmark orlune_warnings)
            endif()
        endif()
    endforeach()
endfunction()

# tests/Support/ is a helper library for every test executable. Each folder
# tests/<Module>/<Area>/ becomes the executable <Module>_<Area>_tests, labelled with the module
# and the area, linked to the helper library and through it to every engine module up to
# OrluneFeatures, unless its area.cmake links less or more.
function(orlune_tests root)
    set(support_deps OrluneFeatures GTest::gmock)
    file(GLOB_RECURSE support_srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${root}/Support/*.cpp")
    if(support_srcs)
        add_library(OrluneTestSupport STATIC ${support_srcs})
        target_link_libraries(OrluneTestSupport PUBLIC ${support_deps} PRIVATE orlune_warnings)
    else()
        add_library(OrluneTestSupport INTERFACE)
        target_link_libraries(OrluneTestSupport INTERFACE ${support_deps})
    endif()
    target_compile_definitions(OrluneTestSupport INTERFACE
        ORLUNE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ORLUNE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # The loopback servers (tests/Support/Net) use cpp-httplib, which Debian builds as a shared
    # library with TLS: every file that includes its header must see the same TLS declarations.
    find_library(ORLUNE_CPP_HTTPLIB cpp-httplib REQUIRED)
    if(support_srcs)
        target_compile_definitions(OrluneTestSupport PUBLIC CPPHTTPLIB_OPENSSL_SUPPORT)
        target_link_libraries(OrluneTestSupport PUBLIC ${ORLUNE_CPP_HTTPLIB} OpenSSL::SSL)
    endif()

    file(GLOB modules LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${root}/*")
    foreach(mdir ${modules})
        get_filename_component(module ${mdir} NAME)
        if(NOT IS_DIRECTORY ${mdir} OR module STREQUAL "Support")
            continue()
        endif()
        # The Qt front end's tests exist only where the front end is built.
        if((module STREQUAL "OrluneUI" OR module STREQUAL "Orlune_Vesk") AND NOT ORLUNE_BUILD_UI)
            continue()
        endif()
        file(GLOB areas LIST_DIRECTORIES true CONFIGURE_DEPENDS "${mdir}/*")
        foreach(adir ${areas})
            if(NOT IS_DIRECTORY ${adir})
                continue()
            endif()
            get_filename_component(area ${adir} NAME)
            file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${adir}/*.cpp")
            if(NOT srcs)
                continue()
            endif()
            set(exe ${module}_${area}_tests)
            add_executable(${exe} ${srcs})
            # An optional area.cmake may set AREA_TEST_PROPERTIES (for example a RESOURCE_LOCK
            # for tests that share one sound server), set AREA_LIBRARIES to link less than
            # everything (so a sanitizer build of one area stays small), or link more libraries
            # to ${exe}.
            set(AREA_TEST_PROPERTIES "")
            set(AREA_LIBRARIES OrluneTestSupport)
            if(EXISTS "${adir}/area.cmake")
                include("${adir}/area.cmake")
            endif()
            target_link_libraries(${exe} PRIVATE ${AREA_LIBRARIES} GTest::gmock_main
                orlune_warnings)
            if(module STREQUAL "OrluneUI" OR module STREQUAL "Orlune_Vesk")
                set_target_properties(${exe} PROPERTIES AUTOMOC ON)
                target_link_libraries(${exe} PRIVATE OrluneUI)
            endif()
            if(module STREQUAL "Orlune_Vesk")
                target_link_libraries(${exe} PRIVATE orlune-vesk-shell)
            endif()
            gtest_discover_tests(${exe}
                DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60
                PROPERTIES LABELS "${module}-${area}" ${AREA_TEST_PROPERTIES})
        endforeach()
    endforeach()
endfunction()
