#include "OrluneFeatures/Workspace/OnDeviceSpeechRuntime.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxStreamingRecognizerKit.hpp"

namespace orlune {

std::shared_ptr<StreamingRecognizerKit> OnDeviceSpeechRuntime::kit(const SettingsStore& settings,
                                                                   Executor& workers) {
    std::optional<std::filesystem::path> configured;
    if (const auto path = settings.string(PreferenceKeys::speechRuntimePath)) {
        configured = *path;
    }
    SherpaOnnxStreamingRecognizerKit::Parts parts;
    parts.runtime = SherpaOnnxRuntime::open(configured);
    if (parts.runtime.runtime) {
        OrluneLog::models().notice("on-device speech runtime: " +
                                   parts.runtime.runtime->location());
    } else {
        OrluneLog::models().notice(parts.runtime.unavailableReason);
    }
    parts.executor = &workers;
    return std::make_shared<SherpaOnnxStreamingRecognizerKit>(std::move(parts));
}

} // namespace orlune
