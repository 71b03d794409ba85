#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxRuntime.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizerKit.hpp"

#include <memory>

namespace orlune {

// The on-device neural speech engines of this machine: the sherpa-onnx runtime opened from the
// path in the settings (PreferenceKeys::speechRuntimePath), else the installed copy, else the
// build's, which runs the streaming models' kit, and the Moonshine engine's parts. What a host
// puts in OrluneWorkspaceAdapters::Platform (streamingKit, moonshine).
struct OnDeviceSpeechRuntime {
    OnDeviceSpeechRuntime() = delete;

    // The runtime, or why there is none (both logged).
    static SherpaOnnxRuntime::Opened open(const SettingsStore& settings);
    // The kit over `runtime`; `workers` runs the recognizers' blocking work and must outlive it.
    static std::shared_ptr<StreamingRecognizerKit> kit(SherpaOnnxRuntime::Opened runtime,
                                                       Executor& workers);
    // The kit over the runtime the settings name.
    static std::shared_ptr<StreamingRecognizerKit> kit(const SettingsStore& settings,
                                                       Executor& workers);
    // What runs the Moonshine engine here: Moonshine's own library where the settings name it
    // (PreferenceKeys::moonshineLibraryPath) or the system's library path has it, with the
    // library maker's model; else the runtime's Moonshine configuration over its export of a
    // Moonshine model (SherpaOnnxMoonshineLibrary, SherpaOnnxMoonshineModelSource); else neither,
    // with both reasons. The model folder and `workers` (the manager's executor, which must
    // outlive it) are set; the rest keeps its defaults.
    static MoonshineModelManager::Parts moonshine(const SettingsStore& settings,
                                                  const SherpaOnnxRuntime::Opened& runtime,
                                                  Executor& workers);
};

} // namespace orlune
