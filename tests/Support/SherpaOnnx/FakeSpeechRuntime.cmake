# Two stand-ins for the speech runtime's library, each libsherpa-onnx-c-api.so in a folder of its
# own: one that lacks every call but the version, one of another version.
if(NOT TARGET orlune-fake-speech-runtime-lacking)
    foreach(kind lacking other-version)
        add_library(orlune-fake-speech-runtime-${kind} SHARED
            ${CMAKE_SOURCE_DIR}/tests/Support/SherpaOnnx/FakeSpeechRuntime.cc)
        set_target_properties(orlune-fake-speech-runtime-${kind} PROPERTIES
            OUTPUT_NAME sherpa-onnx-c-api
            NO_SONAME ON
            CXX_VISIBILITY_PRESET hidden
            LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fake-speech-runtime/${kind})
    endforeach()
    target_compile_definitions(orlune-fake-speech-runtime-other-version PRIVATE
        ORLUNE_FAKE_RUNTIME_VERSION="1.12.0")
endif()
