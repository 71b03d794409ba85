set(SUPPORT_MODULE OrluneModels)
# The tiny GGUF models, made at build time by the tree's script with Debian's python3-numpy (the
# interpreter of /usr/bin, whatever python3 is first on the path).
find_program(ORLUNE_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(_tiny_gguf "${CMAKE_BINARY_DIR}/tiny-language-models")
set(_tiny_gguf_script "${CMAKE_SOURCE_DIR}/tests/Support/Llama/make_tiny_gguf.py")
add_custom_command(
    OUTPUT "${_tiny_gguf}/rewrite.gguf" "${_tiny_gguf}/endless.gguf"
    COMMAND "${ORLUNE_DEBIAN_PYTHON}" "${_tiny_gguf_script}" "${_tiny_gguf}"
    DEPENDS "${_tiny_gguf_script}"
    COMMENT "Making the tiny language models")
add_custom_target(orlune-tiny-language-models
    DEPENDS "${_tiny_gguf}/rewrite.gguf" "${_tiny_gguf}/endless.gguf")
add_dependencies(${lib} orlune-tiny-language-models)
target_compile_definitions(${lib} PUBLIC
    ORLUNE_TINY_LANGUAGE_MODELS="${_tiny_gguf}"
    ORLUNE_TEST_LLAMA_RUNTIME="${ORLUNE_LLAMA_RUNTIME_BUILD_DIR}")
