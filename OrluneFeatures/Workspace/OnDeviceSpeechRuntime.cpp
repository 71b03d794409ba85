#include "OrluneFeatures/Workspace/OnDeviceSpeechRuntime.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManifest.hpp"
#include "OrluneSpeech/Moonshine/MoonshineSharedLibrary.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineLibrary.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineModelSource.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxStreamingRecognizerKit.hpp"

#include <algorithm>
#include <thread>

namespace orlune {

namespace {

std::optional<std::filesystem::path> configuredPath(const SettingsStore& settings,
                                                    std::string_view key) {
    if (const auto path = settings.string(key)) {
        return std::filesystem::path(*path);
    }
    return std::nullopt;
}

// The model's folder in the data folder; without a home folder, one under the per-user
// temporary folder, which still lets the manager say why the model is missing.
template <class Default>
std::filesystem::path modelFolder(Default folder, const char* fallbackName) {
    try {
        return folder();
    } catch (const std::exception&) {
        return AppPaths::temporary() / fallbackName;
    }
}

} // namespace

SherpaOnnxRuntime::Opened OnDeviceSpeechRuntime::open(const SettingsStore& settings) {
    SherpaOnnxRuntime::Opened opened =
        SherpaOnnxRuntime::open(configuredPath(settings, PreferenceKeys::speechRuntimePath));
    if (opened.runtime) {
        OrluneLog::models().notice("on-device speech runtime: " + opened.runtime->location());
    } else {
        OrluneLog::models().notice(opened.unavailableReason);
    }
    return opened;
}

std::shared_ptr<StreamingRecognizerKit>
OnDeviceSpeechRuntime::kit(SherpaOnnxRuntime::Opened runtime, Executor& workers) {
    SherpaOnnxStreamingRecognizerKit::Parts parts;
    parts.runtime = std::move(runtime);
    parts.executor = &workers;
    return std::make_shared<SherpaOnnxStreamingRecognizerKit>(std::move(parts));
}

std::shared_ptr<StreamingRecognizerKit> OnDeviceSpeechRuntime::kit(const SettingsStore& settings,
                                                                   Executor& workers) {
    return kit(open(settings), workers);
}

MoonshineModelManager::Parts
OnDeviceSpeechRuntime::moonshine(const SettingsStore& settings,
                                 const SherpaOnnxRuntime::Opened& runtime, Executor& workers) {
    MoonshineModelManager::Parts parts;
    parts.executor = &workers;
    MoonshineSharedLibrary::Opened library = MoonshineSharedLibrary::open(
        configuredPath(settings, PreferenceKeys::moonshineLibraryPath));
    if (library.library || !runtime.runtime) {
        parts.directory =
            modelFolder(&MoonshineModelManifest::defaultDirectory, "moonshine-medium-streaming-en");
        parts.library = std::move(library.library);
        if (!parts.library) {
            parts.libraryUnavailableReason =
                library.unavailableReason + " " + runtime.unavailableReason;
        }
        return parts;
    }
    OrluneLog::models().notice("Moonshine runs on the on-device speech runtime: " +
                               library.unavailableReason);
    SherpaOnnxMoonshineLibrary::Parts stand;
    stand.runtime = runtime.runtime;
    stand.threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency() / 2), 1, 4);
    parts.library = std::make_shared<SherpaOnnxMoonshineLibrary>(std::move(stand));
    parts.source =
        std::make_shared<SherpaOnnxMoonshineModelSource>(SherpaOnnxMoonshineModelSource::Parts{});
    parts.directory =
        modelFolder(&SherpaOnnxMoonshineModelSource::defaultDirectory, "moonshine-base-en-int8");
    return parts;
}

} // namespace orlune
