// Stand-ins for the speech runtime's library, built as shared objects named as the real one:
// with ORLUNE_FAKE_RUNTIME_VERSION set it has every call and reports that version; without,
// only the version call is there. Nothing in them runs a model.
#include <cstdint>

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef ORLUNE_FAKE_RUNTIME_VERSION
EXPORT const char* SherpaOnnxGetVersionStr() {
    return ORLUNE_FAKE_RUNTIME_VERSION;
}
EXPORT const void* SherpaOnnxCreateOnlineRecognizer(const void*) {
    return nullptr;
}
EXPORT void SherpaOnnxDestroyOnlineRecognizer(const void*) {}
EXPORT const void* SherpaOnnxCreateOnlineStream(const void*) {
    return nullptr;
}
EXPORT void SherpaOnnxDestroyOnlineStream(const void*) {}
EXPORT void SherpaOnnxOnlineStreamAcceptWaveform(const void*, std::int32_t, const float*,
                                                 std::int32_t) {}
EXPORT std::int32_t SherpaOnnxIsOnlineStreamReady(const void*, const void*) {
    return 0;
}
EXPORT void SherpaOnnxDecodeOnlineStream(const void*, const void*) {}
EXPORT const void* SherpaOnnxGetOnlineStreamResult(const void*, const void*) {
    return nullptr;
}
EXPORT void SherpaOnnxDestroyOnlineRecognizerResult(const void*) {}
EXPORT void SherpaOnnxOnlineStreamInputFinished(const void*) {}
EXPORT const void* SherpaOnnxCreateOfflineRecognizer(const void*) {
    return nullptr;
}
EXPORT void SherpaOnnxDestroyOfflineRecognizer(const void*) {}
EXPORT const void* SherpaOnnxCreateOfflineStream(const void*) {
    return nullptr;
}
EXPORT void SherpaOnnxDestroyOfflineStream(const void*) {}
EXPORT void SherpaOnnxAcceptWaveformOffline(const void*, std::int32_t, const float*, std::int32_t) {
}
EXPORT void SherpaOnnxDecodeOfflineStream(const void*, const void*) {}
EXPORT const void* SherpaOnnxGetOfflineStreamResult(const void*) {
    return nullptr;
}
EXPORT void SherpaOnnxDestroyOfflineRecognizerResult(const void*) {}
#else
EXPORT const char* SherpaOnnxGetVersionStr() {
    return "1.13.4";
}
#endif
