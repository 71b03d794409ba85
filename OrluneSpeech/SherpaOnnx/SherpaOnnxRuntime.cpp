#include "OrluneSpeech/SherpaOnnx/SherpaOnnxRuntime.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/BundledRuntimeFolder.hpp"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace orlune {

namespace {

namespace fs = std::filesystem;

// Every bound call with its name, in Calls order: the one list both binding and the symbol list
// read.
template <class Visit>
void eachCall(SherpaOnnxRuntime::Calls& calls, Visit&& visit) {
    visit("SherpaOnnxGetVersionStr", calls.getVersionStr);
    visit("SherpaOnnxCreateOnlineRecognizer", calls.createOnlineRecognizer);
    visit("SherpaOnnxDestroyOnlineRecognizer", calls.destroyOnlineRecognizer);
    visit("SherpaOnnxCreateOnlineStream", calls.createOnlineStream);
    visit("SherpaOnnxDestroyOnlineStream", calls.destroyOnlineStream);
    visit("SherpaOnnxOnlineStreamAcceptWaveform", calls.onlineStreamAcceptWaveform);
    visit("SherpaOnnxIsOnlineStreamReady", calls.isOnlineStreamReady);
    visit("SherpaOnnxDecodeOnlineStream", calls.decodeOnlineStream);
    visit("SherpaOnnxGetOnlineStreamResult", calls.getOnlineStreamResult);
    visit("SherpaOnnxDestroyOnlineRecognizerResult", calls.destroyOnlineRecognizerResult);
    visit("SherpaOnnxOnlineStreamInputFinished", calls.onlineStreamInputFinished);
    visit("SherpaOnnxCreateOfflineRecognizer", calls.createOfflineRecognizer);
    visit("SherpaOnnxDestroyOfflineRecognizer", calls.destroyOfflineRecognizer);
    visit("SherpaOnnxCreateOfflineStream", calls.createOfflineStream);
    visit("SherpaOnnxDestroyOfflineStream", calls.destroyOfflineStream);
    visit("SherpaOnnxAcceptWaveformOffline", calls.acceptWaveformOffline);
    visit("SherpaOnnxDecodeOfflineStream", calls.decodeOfflineStream);
    visit("SherpaOnnxGetOfflineStreamResult", calls.getOfflineStreamResult);
    visit("SherpaOnnxDestroyOfflineRecognizerResult", calls.destroyOfflineRecognizerResult);
}

// The library file a configured path or a folder names; none when nothing is there.
std::optional<fs::path> libraryAt(fs::path path) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        path /= SherpaOnnxRuntime::kFileName;
    }
    if (fs::is_regular_file(path, error)) {
        return path;
    }
    return std::nullopt;
}

} // namespace

const std::vector<std::string_view>& SherpaOnnxRuntime::symbolNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        Calls calls;
        eachCall(calls, [&all](const char* name, auto&) { all.emplace_back(name); });
        return all;
    }();
    return names;
}

std::vector<fs::path> SherpaOnnxRuntime::defaultFolders() {
    std::vector<fs::path> folders;
    if (const std::optional<fs::path> bundled = BundledRuntimeFolder::folder(kBundledFolderName)) {
        folders.push_back(*bundled);
    }
    return folders;
}

SherpaOnnxRuntime::Opened SherpaOnnxRuntime::open(const std::optional<fs::path>& configured,
                                                  const std::vector<fs::path>& folders) {
    std::optional<fs::path> found;
    if (configured && !configured->empty()) {
        if (!configured->is_absolute()) {
            OrluneLog::models().error("the configured speech runtime path " + configured->string() +
                                      " is not absolute; ignored");
        } else if (!(found = libraryAt(*configured))) {
            OrluneLog::models().error("no speech runtime at the configured path " +
                                      configured->string());
        }
    }
    for (auto folder = folders.begin(); !found && folder != folders.end(); ++folder) {
        found = libraryAt(*folder);
    }
    if (!found) {
        return {nullptr, std::string("The on-device speech runtime (") + kFileName +
                             ", sherpa-onnx " + std::string(kVersion) +
                             ") is not installed on this system."};
    }
    const std::string location = found->string();
    // RTLD_LOCAL: its ONNX Runtime stays its own and shadows nothing of the program's.
    void* handle = ::dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* detail = ::dlerror();
        return {nullptr, "The on-device speech runtime could not be loaded from " + location +
                             ": " + (detail != nullptr ? detail : "unknown error") + "."};
    }
    Calls calls;
    std::string missing;
    eachCall(calls, [handle, &missing](const char* name, auto& out) {
        void* symbol = ::dlsym(handle, name);
        if (symbol == nullptr) {
            if (missing.empty()) {
                missing = name;
            }
            return;
        }
        static_assert(sizeof(out) == sizeof(void*));
        __builtin_memcpy(&out, &symbol, sizeof out);
    });
    if (!missing.empty()) {
        ::dlclose(handle);
        return {nullptr, "The on-device speech runtime " + location + " lacks " + missing + "."};
    }
    const char* version = calls.getVersionStr();
    if (version == nullptr || std::string_view(version) != kVersion) {
        const std::string have = version != nullptr ? version : "unknown";
        ::dlclose(handle);
        return {nullptr, "The on-device speech runtime " + location + " is version " + have +
                             "; this program needs " + std::string(kVersion) + "."};
    }
    return {std::shared_ptr<const SherpaOnnxRuntime>(new SherpaOnnxRuntime(location, calls)), {}};
}

SherpaOnnxRuntime::SherpaOnnxRuntime(std::string location, Calls calls)
    : location_(std::move(location))
    , calls_(calls) {}

} // namespace orlune
