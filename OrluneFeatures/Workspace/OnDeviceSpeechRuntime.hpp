#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizerKit.hpp"

#include <memory>

namespace orlune {

// The streaming speech-model kit of this machine: the sherpa-onnx runtime opened from the path
// in the settings (PreferenceKeys::speechRuntimePath), else the installed copy, else the
// build's; without one, a kit that says why. What a host puts in
// OrluneWorkspaceAdapters::Platform::streamingKit.
struct OnDeviceSpeechRuntime {
    OnDeviceSpeechRuntime() = delete;

    // `workers` runs the recognizers' blocking work and must outlive the kit.
    static std::shared_ptr<StreamingRecognizerKit> kit(const SettingsStore& settings,
                                                       Executor& workers);
};

} // namespace orlune
