# Targets are made from folders: a module is every .cpp under its folder, a test executable is
# one area folder under tests/<Module>/, a tool or benchmark is one folder under tools/ or bench/.
# Adding a file needs no CMake edit; CONFIGURE_DEPENDS re-globs on the next build.

function(_orlune_sources out folder)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Installs a program in the programs' folder and lists it in ORLUNE_INSTALLED_PROGRAMS (what an
# install needs built).
function(_orlune_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set_property(GLOBAL APPEND PROPERTY ORLUNE_INSTALLED_PROGRAMS ${target})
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

# orlune_application(<name> <folder> DEPS <libs...>): everything under the folder but its
# main.cpp and its Front/ is the static library <name>-shell (what the tests of tests/<folder>/
# link); main.cpp alone makes the application <name>-app, installed in the program folder of its
# own (<libexecdir>/<name>); Front/ makes <name>, the small front program in the programs'
# folder that users run, which hands a command to a running instance or becomes <name>-app.
function(orlune_application target folder)
    cmake_parse_arguments(M "" "" "DEPS;FRONT_DEPS" ${ARGN})
    _orlune_sources(srcs ${folder})
    set(entry "${CMAKE_SOURCE_DIR}/${folder}/main.cpp")
    list(REMOVE_ITEM srcs "${entry}")
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/Front/")
    if(NOT EXISTS "${entry}")
        return()
    endif()
    add_library(${target}-shell STATIC ${srcs})
    set_target_properties(${target}-shell PROPERTIES AUTOMOC ON)
    target_include_directories(${target}-shell PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target}-shell PUBLIC ${M_DEPS} PRIVATE orlune_warnings)
    add_executable(${target}-app "${entry}")
    target_link_libraries(${target}-app PRIVATE ${target}-shell orlune_warnings)
    set(app_dir "${CMAKE_INSTALL_LIBEXECDIR}/${target}")
    install(TARGETS ${target}-app RUNTIME DESTINATION "${app_dir}")
    set_property(GLOBAL APPEND PROPERTY ORLUNE_INSTALLED_PROGRAMS ${target}-app)

    file(GLOB front CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/Front/*.cpp")
    file(RELATIVE_PATH app_from_bindir "${CMAKE_INSTALL_FULL_BINDIR}"
        "${CMAKE_INSTALL_PREFIX}/${app_dir}")
    add_executable(${target} ${front}
        "${CMAKE_SOURCE_DIR}/${folder}/Commands/DictationCommand.cpp")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE ORLUNE_APP_FROM_BINDIR="${app_from_bindir}")
    target_link_libraries(${target} PRIVATE ${M_FRONT_DEPS} orlune_warnings)
    # Whoever builds the command builds what it starts.
    add_dependencies(${target} ${target}-app)
    _orlune_install_program(${target})
endfunction()

# Each folder tools/<name>/ becomes the executable <name>, installed beside the application. An
# optional tools/<name>/tool.cmake, read before the target is made, may set TOOL_NEEDS_UI to ON:
# the tool then links OrluneUI (with AUTOMOC) and is built only when ORLUNE_BUILD_UI is on.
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
                _orlune_install_program(${name})
            endif()
        endif()
    endforeach()
endfunction()

# Each folder bench/<name>/ becomes the executable bench-<name>. An optional
# bench/<name>/bench.cmake, read before the target is made, may set BENCH_NEEDS_UI to ON: the
# benchmark then links OrluneUI (with AUTOMOC) and is built only when ORLUNE_BUILD_UI is on.
# It may also list in BENCH_LIBRARIES more libraries to link (the application's own, for a
# benchmark of its windows).
function(orlune_benchmarks root)
    cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
    file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${root}/*")
    foreach(dir ${dirs})
        if(IS_DIRECTORY ${dir})
            get_filename_component(name ${dir} NAME)
            file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
            set(BENCH_NEEDS_UI OFF)
            set(BENCH_LIBRARIES "")
            if(EXISTS "${dir}/bench.cmake")
                include("${dir}/bench.cmake")
            endif()
            if(BENCH_NEEDS_UI AND NOT ORLUNE_BUILD_UI)
                continue()
            endif()
            if(srcs)
                add_executable(bench-${name} ${srcs})
                target_link_libraries(bench-${name}
                    PRIVATE ${M_DEPS} benchmark::benchmark orlune_warnings)
                if(BENCH_NEEDS_UI)
                    set_target_properties(bench-${name} PROPERTIES AUTOMOC ON)
                    target_link_libraries(bench-${name} PRIVATE OrluneUI)
                endif()
                if(BENCH_LIBRARIES)
                    target_link_libraries(bench-${name} PRIVATE ${BENCH_LIBRARIES})
                endif()
            endif()
        endif()
    endforeach()
endfunction()

# The module target the tests of tests/<Module>/ link: the module's own library (the tool tests
# run the tools, which stand on OrluneFeatures).
function(_orlune_test_module_target out module)
    set(target ${module})
    if(module STREQUAL "Core")
        set(target OrluneCore)
    elseif(module STREQUAL "Cleanup")
        set(target OrluneCleanup)
    elseif(module STREQUAL "Models")
        set(target OrluneModels)
    elseif(module STREQUAL "Tools")
        set(target OrluneFeatures)
    elseif(module STREQUAL "Orlune_Vesk")
        set(target orlune-vesk-shell)
    elseif(module STREQUAL "Packaging")
        # What `cmake --install` puts in place, read as a desktop reads it (Qt's icon theme
        # lookup, the kit's assets lookup).
        set(target OrluneUI)
    elseif(module STREQUAL "Acceptance")
        # The built application is driven from outside; what a journey reads back (the library)
        # it reads through the engine modules.
        set(target OrluneFeatures)
    endif()
    set(${out} ${target} PARENT_SCOPE)
endfunction()

# The project's module targets <target> stands on, itself included.
function(_orlune_module_closure out target)
    set(closure ${target})
    get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
    foreach(dep ${deps})
        if(dep MATCHES "^(Orlune[A-Za-z]*|orlune-vesk-shell)$" AND TARGET ${dep})
            _orlune_module_closure(sub ${dep})
            list(APPEND closure ${sub})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES closure)
    set(${out} ${closure} PARENT_SCOPE)
endfunction()

# The helper libraries a target standing on <module_target> may link: those whose module it
# stands on. A Core test thus cannot link a helper built on OrluneSpeech, nor OrluneSpeech itself.
function(_orlune_allowed_support out module_target)
    _orlune_module_closure(closure ${module_target})
    get_property(libs GLOBAL PROPERTY ORLUNE_TEST_SUPPORT_LIBRARIES)
    set(allowed "")
    foreach(lib ${libs})
        get_target_property(lib_module ${lib} ORLUNE_MODULE)
        if(lib_module IN_LIST closure)
            list(APPEND allowed ${lib})
        endif()
    endforeach()
    set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# Each folder tests/Support/<Name>/ is the helper library OrluneTest<Name>, built on OrluneCore
# unless its support.cmake sets SUPPORT_MODULE (and links more to ${lib}). A helper links the
# helpers it includes; one that includes a helper of a module it does not stand on fails to
# configure.
function(_orlune_test_support root)
    add_library(orlune_test_base INTERFACE)
    target_link_libraries(orlune_test_base INTERFACE GTest::gmock)
    target_compile_definitions(orlune_test_base INTERFACE
        ORLUNE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ORLUNE_BINARY_DIR="${CMAKE_BINARY_DIR}")

    file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${root}/Support/*")
    set(libs "")
    foreach(dir ${dirs})
        file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
        if(NOT IS_DIRECTORY ${dir} OR NOT srcs)
            continue()
        endif()
        get_filename_component(name ${dir} NAME)
        set(lib OrluneTest${name})
        add_library(${lib} STATIC ${srcs})
        set(SUPPORT_MODULE OrluneCore)
        if(EXISTS "${dir}/support.cmake")
            include("${dir}/support.cmake")
        endif()
        if(NOT TARGET ${SUPPORT_MODULE})
            # A helper of the Qt front end, in a build without it.
            set_target_properties(${lib} PROPERTIES EXCLUDE_FROM_ALL ON)
            continue()
        endif()
        target_link_libraries(${lib} PUBLIC ${SUPPORT_MODULE} orlune_test_base
            PRIVATE orlune_warnings)
        set_target_properties(${lib} PROPERTIES ORLUNE_MODULE ${SUPPORT_MODULE})
        list(APPEND libs ${lib})
    endforeach()
    set_property(GLOBAL PROPERTY ORLUNE_TEST_SUPPORT_LIBRARIES ${libs})

    foreach(lib ${libs})
        get_target_property(srcs ${lib} SOURCES)
        get_target_property(lib_module ${lib} ORLUNE_MODULE)
        _orlune_allowed_support(allowed ${lib_module})
        set(used "")
        foreach(src ${srcs})
            string(REGEX REPLACE "[.]cpp$" ".hpp" header ${src})
            foreach(file ${src} ${header})
                if(EXISTS ${file})
                    file(STRINGS ${file} includes REGEX "#include \"tests/Support/")
                    foreach(line ${includes})
                        string(REGEX MATCH "tests/Support/([A-Za-z]+)/" _ "${line}")
                        list(APPEND used OrluneTest${CMAKE_MATCH_1})
                    endforeach()
                endif()
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES used)
        list(REMOVE_ITEM used ${lib})
        foreach(dep ${used})
            if(NOT TARGET ${dep})
                continue()
            endif()
            if(NOT dep IN_LIST allowed)
                message(FATAL_ERROR "${lib} (on ${lib_module}) includes ${dep}, which stands on a "
                    "module ${lib_module} does not")
            endif()
            target_link_libraries(${lib} PUBLIC ${dep})
        endforeach()
    endforeach()
endfunction()

# Each folder tests/<Module>/<Area>/ becomes the executable <Module>_<Area>_tests, labelled with
# the module and the area, linked to its own module's library and the helper libraries that
# module stands on, no more: a test reaching into a higher module fails to link.
function(orlune_tests root)
    _orlune_test_support(${root})

    file(GLOB modules LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${root}/*")
    foreach(mdir ${modules})
        get_filename_component(module ${mdir} NAME)
        if(NOT IS_DIRECTORY ${mdir} OR module STREQUAL "Support")
            continue()
        endif()
        # The Qt front end's tests exist only where the front end is built.
        if((module STREQUAL "OrluneUI" OR module STREQUAL "Orlune_Vesk" OR
            module STREQUAL "Acceptance" OR module STREQUAL "Packaging") AND NOT ORLUNE_BUILD_UI)
            continue()
        endif()
        _orlune_test_module_target(module_target ${module})
        _orlune_allowed_support(module_support ${module_target})
        # An optional tests/<Module>/module.cmake, read before the areas, may build helper
        # libraries of that module's tests and list their folders in MODULE_HELPER_FOLDERS, which
        # are then not areas.
        set(MODULE_HELPER_FOLDERS "")
        if(EXISTS "${mdir}/module.cmake")
            include("${mdir}/module.cmake")
        endif()
        file(GLOB areas LIST_DIRECTORIES true CONFIGURE_DEPENDS "${mdir}/*")
        foreach(adir ${areas})
            get_filename_component(area ${adir} NAME)
            if(NOT IS_DIRECTORY ${adir} OR area IN_LIST MODULE_HELPER_FOLDERS)
                continue()
            endif()
            file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${adir}/*.cpp")
            if(NOT srcs)
                continue()
            endif()
            set(exe ${module}_${area}_tests)
            add_executable(${exe} ${srcs})
            # An optional area.cmake may set AREA_TEST_PROPERTIES (for example a RESOURCE_LOCK
            # for tests that share one sound server), set AREA_LIBRARIES to link less than the
            # module and its helpers, or link more libraries to ${exe}. AREA_DISCOVERY_OPTIONS
            # passes options to the test discovery (NO_PRETTY_VALUES where every row has a name).
            set(AREA_TEST_PROPERTIES "")
            set(AREA_DISCOVERY_OPTIONS "")
            set(AREA_LIBRARIES ${module_target} ${module_support})
            if(EXISTS "${adir}/area.cmake")
                include("${adir}/area.cmake")
            endif()
            target_link_libraries(${exe} PRIVATE ${AREA_LIBRARIES} orlune_test_base
                GTest::gmock_main orlune_warnings)
            if(module STREQUAL "OrluneUI" OR module STREQUAL "Orlune_Vesk")
                set_target_properties(${exe} PROPERTIES AUTOMOC ON)
            endif()
            gtest_discover_tests(${exe}
                DISCOVERY_MODE PRE_TEST
                DISCOVERY_TIMEOUT 60
                ${AREA_DISCOVERY_OPTIONS}
                PROPERTIES LABELS "${module}-${area}" ${AREA_TEST_PROPERTIES})
        endforeach()
    endforeach()
endfunction()
