# The live take speaks into the private sound server's pipe source.
set(AREA_TEST_PROPERTIES RESOURCE_LOCK pulseaudio)
# The binding's refusals are shown with stand-in libraries loaded by path, as the real one is.
include(${CMAKE_SOURCE_DIR}/tests/Support/SherpaOnnx/FakeSpeechRuntime.cmake)
add_dependencies(${exe} orlune-fake-speech-runtime-lacking
    orlune-fake-speech-runtime-other-version)
target_compile_definitions(${exe} PRIVATE
    ORLUNE_FAKE_SPEECH_RUNTIMES="${CMAKE_BINARY_DIR}/fake-speech-runtime")
