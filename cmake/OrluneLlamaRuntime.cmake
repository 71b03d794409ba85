# The on-device language-model runtime (llama.cpp), fetched by scripts/install-llama-runtime
# into third_party/llama-runtime. The build keeps a copy in its own folder and installs one under
# the library folder; the program loads it with dlopen from the bundled folder the shared rule of
# cmake/OrluneBundledRuntimes.cmake gives (LlamaLibrary), and its CPU backends from the same
# folder.
include(GNUInstallDirs)
set(ORLUNE_LLAMA_RUNTIME_DIR "${CMAKE_SOURCE_DIR}/third_party/llama-runtime"
    CACHE PATH "Folder of the fetched language-model runtime libraries")
set(ORLUNE_LLAMA_RUNTIME_INSTALL_DIR "${ORLUNE_BUNDLED_RUNTIMES_INSTALL_DIR}/llama-runtime")
set(ORLUNE_LLAMA_RUNTIME_BUILD_DIR "${ORLUNE_BUNDLED_RUNTIMES_BUILD_DIR}/llama-runtime")
set(_llama_files
    "${ORLUNE_LLAMA_RUNTIME_DIR}/libllama.v0.5.0.so"
    "${ORLUNE_LLAMA_RUNTIME_DIR}/libggml.v0.5.0.so"
    "${ORLUNE_LLAMA_RUNTIME_DIR}/libggml-base.so"
    "${ORLUNE_LLAMA_RUNTIME_DIR}/LICENSE")
file(GLOB _llama_backends "${ORLUNE_LLAMA_RUNTIME_DIR}/libggml-cpu-*.so")
set(_llama_present ON)
foreach(file ${_llama_files})
    if(NOT EXISTS "${file}")
        set(_llama_present OFF)
    endif()
endforeach()
if(NOT _llama_backends)
    set(_llama_present OFF)
endif()
if(_llama_present)
    # Copied afresh at every configure: a folder left from another version is replaced whole.
    file(REMOVE_RECURSE "${ORLUNE_LLAMA_RUNTIME_BUILD_DIR}")
    file(COPY ${_llama_files} ${_llama_backends} DESTINATION "${ORLUNE_LLAMA_RUNTIME_BUILD_DIR}")
    orlune_install_bundled_runtime("${ORLUNE_LLAMA_RUNTIME_INSTALL_DIR}" ${_llama_files}
        ${_llama_backends})
else()
    message(STATUS "No language-model runtime in ${ORLUNE_LLAMA_RUNTIME_DIR} "
        "(scripts/install-llama-runtime fetches it): the on-device rewrite model reports it missing")
endif()
