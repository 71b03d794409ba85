# Fuzz targets: each folder fuzz/<target>/ holds one harness (<target>.cpp, defining
# LLVMFuzzerTestOneInput), its corpus/, an optional fuzz.cmake that sets FUZZ_LIBRARIES to the
# module libraries it needs (OrluneFeatures otherwise) and an optional fuzz.options with the
# target's own libFuzzer flags for scripts/fuzz (a -max_len past a decoder's size cap).
#
# With ORLUNE_FUZZ on (the fuzz preset, clang) each harness becomes the libFuzzer executable
# fuzz-<target>. Otherwise, where tests are built, it becomes fuzz-replay-<target>: the same
# harness with fuzz/ReplayMain.cpp, which feeds it every file of a folder once; the ctest test
# fuzz.<target>.corpus replays the target's corpus, so the normal sanitizer builds keep every
# input that ever mattered as a regression test without needing clang.

option(ORLUNE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

function(orlune_fuzz_targets root)
    if(NOT ORLUNE_FUZZ AND NOT ORLUNE_BUILD_TESTS)
        return()
    endif()
    file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${root}/*")
    foreach(dir ${dirs})
        if(NOT IS_DIRECTORY ${dir})
            continue()
        endif()
        get_filename_component(name ${dir} NAME)
        file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
        if(NOT srcs)
            continue()
        endif()
        set(FUZZ_LIBRARIES OrluneFeatures)
        if(EXISTS "${dir}/fuzz.cmake")
            include("${dir}/fuzz.cmake")
        endif()
        if(ORLUNE_FUZZ)
            set(exe fuzz-${name})
            add_executable(${exe} ${srcs})
            target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
        else()
            set(exe fuzz-replay-${name})
            add_executable(${exe} ${srcs} "${CMAKE_SOURCE_DIR}/${root}/ReplayMain.cpp")
            add_test(NAME fuzz.${name}.corpus COMMAND ${exe} "${dir}/corpus")
            set_tests_properties(fuzz.${name}.corpus PROPERTIES LABELS "Fuzz;Fuzz-${name}")
        endif()
        target_link_libraries(${exe} PRIVATE ${FUZZ_LIBRARIES} orlune_warnings)
    endforeach()
endfunction()
