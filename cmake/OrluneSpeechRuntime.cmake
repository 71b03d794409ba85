# The on-device speech runtime (sherpa-onnx over ONNX Runtime), fetched by
# scripts/install-speech-runtime into third_party/speech-runtime. The build keeps a copy in its
# own folder and installs one under the library folder; the program loads the library with
# dlopen, from the path in its settings, else from the bundled folder the shared rule of
# cmake/OrluneBundledRuntimes.cmake gives (SherpaOnnxRuntime).
include(GNUInstallDirs)
set(ORLUNE_SPEECH_RUNTIME_DIR "${CMAKE_SOURCE_DIR}/third_party/speech-runtime"
    CACHE PATH "Folder of the fetched speech runtime libraries")
set(ORLUNE_SPEECH_RUNTIME_INSTALL_DIR "${ORLUNE_BUNDLED_RUNTIMES_INSTALL_DIR}/speech-runtime")
set(ORLUNE_SPEECH_RUNTIME_BUILD_DIR "${ORLUNE_BUNDLED_RUNTIMES_BUILD_DIR}/speech-runtime")
set(_runtime_files
    "${ORLUNE_SPEECH_RUNTIME_DIR}/libsherpa-onnx-c-api.so"
    "${ORLUNE_SPEECH_RUNTIME_DIR}/libonnxruntime.so"
    "${ORLUNE_SPEECH_RUNTIME_DIR}/LICENSE")
set(_runtime_present ON)
foreach(file ${_runtime_files})
    if(NOT EXISTS "${file}")
        set(_runtime_present OFF)
    endif()
endforeach()
if(_runtime_present)
    file(COPY ${_runtime_files} DESTINATION "${ORLUNE_SPEECH_RUNTIME_BUILD_DIR}")
    orlune_install_bundled_runtime("${ORLUNE_SPEECH_RUNTIME_INSTALL_DIR}" ${_runtime_files})
else()
    message(STATUS "No speech runtime in ${ORLUNE_SPEECH_RUNTIME_DIR} (scripts/install-speech-runtime "
        "fetches it): the neural speech engines report it missing")
endif()
