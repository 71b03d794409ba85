set(SUPPORT_MODULE OrluneSpeech)
# The tiny models, made at build time by the tree's script with Debian's python3-onnx (the
# interpreter of /usr/bin: the ONNX module is the Debian package's, whatever python3 is first on
# the path).
find_program(ORLUNE_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(_tiny_models "${CMAKE_BINARY_DIR}/tiny-speech-models")
set(_tiny_script "${CMAKE_SOURCE_DIR}/tests/Support/SherpaOnnx/make_tiny_models.py")
add_custom_command(
    OUTPUT "${_tiny_models}/transducer/encoder.int8.onnx"
    COMMAND "${ORLUNE_DEBIAN_PYTHON}" "${_tiny_script}" "${_tiny_models}"
    DEPENDS "${_tiny_script}"
    COMMENT "Making the tiny speech models")
add_custom_target(orlune-tiny-speech-models DEPENDS "${_tiny_models}/transducer/encoder.int8.onnx")
add_dependencies(${lib} orlune-tiny-speech-models)
target_compile_definitions(${lib} PUBLIC
    ORLUNE_TINY_SPEECH_MODELS="${_tiny_models}"
    ORLUNE_TEST_SPEECH_RUNTIME="${ORLUNE_SPEECH_RUNTIME_BUILD_DIR}")
