#pragma once

#include "OrluneSpeech/SherpaOnnx/SherpaOnnxCApi.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The sherpa-onnx speech runtime bound at run time with dlopen: every call of SherpaOnnxCApi.hpp
// looked up once, and the version checked, since the configuration structures are that
// version's. The library stays loaded for the rest of the process once opened: it keeps one
// ONNX Runtime environment for the whole process, which unloading would tear from under any
// other user. Immutable and thread-safe; the runtime's objects are used one call at a time each.
class SherpaOnnxRuntime {
public:
    static constexpr const char* kFileName = "libsherpa-onnx-c-api.so";
    static constexpr std::string_view kVersion = "1.13.4";
    // The folder the build ships the library in (BundledRuntimeFolder).
    static constexpr std::string_view kBundledFolderName = "speech-runtime";

    struct Calls {
        SherpaOnnxGetVersionStr_fn getVersionStr = nullptr;
        SherpaOnnxCreateOnlineRecognizer_fn createOnlineRecognizer = nullptr;
        SherpaOnnxDestroyOnlineRecognizer_fn destroyOnlineRecognizer = nullptr;
        SherpaOnnxCreateOnlineStream_fn createOnlineStream = nullptr;
        SherpaOnnxDestroyOnlineStream_fn destroyOnlineStream = nullptr;
        SherpaOnnxOnlineStreamAcceptWaveform_fn onlineStreamAcceptWaveform = nullptr;
        SherpaOnnxIsOnlineStreamReady_fn isOnlineStreamReady = nullptr;
        SherpaOnnxDecodeOnlineStream_fn decodeOnlineStream = nullptr;
        SherpaOnnxGetOnlineStreamResult_fn getOnlineStreamResult = nullptr;
        SherpaOnnxDestroyOnlineRecognizerResult_fn destroyOnlineRecognizerResult = nullptr;
        SherpaOnnxOnlineStreamInputFinished_fn onlineStreamInputFinished = nullptr;
        SherpaOnnxCreateOfflineRecognizer_fn createOfflineRecognizer = nullptr;
        SherpaOnnxDestroyOfflineRecognizer_fn destroyOfflineRecognizer = nullptr;
        SherpaOnnxCreateOfflineStream_fn createOfflineStream = nullptr;
        SherpaOnnxDestroyOfflineStream_fn destroyOfflineStream = nullptr;
        SherpaOnnxAcceptWaveformOffline_fn acceptWaveformOffline = nullptr;
        SherpaOnnxDecodeOfflineStream_fn decodeOfflineStream = nullptr;
        SherpaOnnxGetOfflineStreamResult_fn getOfflineStreamResult = nullptr;
        SherpaOnnxDestroyOfflineRecognizerResult_fn destroyOfflineRecognizerResult = nullptr;
    };

    // What opening found: the runtime, or why there is none in words a user can read.
    struct Opened {
        std::shared_ptr<const SherpaOnnxRuntime> runtime;
        std::string unavailableReason;
    };

    // The name of every call the program binds, in Calls order.
    static const std::vector<std::string_view>& symbolNames();

    // The folder searched after a configured path: the bundled "speech-runtime" folder the
    // shared rule gives (BundledRuntimeFolder: the build folder for a build tree's program, the
    // install prefix's library folder for an installed one, never both).
    static std::vector<std::filesystem::path> defaultFolders();

    // Looks at `configured` (the library file itself, or a folder holding it; an absolute path)
    // and then in each folder of `folders` in turn; the first library found is the one opened.
    // A library that cannot be loaded, lacks one of the calls or is another version is refused
    // with that reason; nothing found at all says the runtime is not installed. Never throws.
    static Opened open(const std::optional<std::filesystem::path>& configured,
                       const std::vector<std::filesystem::path>& folders = defaultFolders());

    const Calls& calls() const { return calls_; }
    // Where the library was loaded from.
    const std::string& location() const { return location_; }

private:
    SherpaOnnxRuntime(std::string location, Calls calls);

    std::string location_;
    Calls calls_;
};

} // namespace orlune
