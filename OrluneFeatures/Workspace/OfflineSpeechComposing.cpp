#include "OrluneFeatures/Workspace/OfflineSpeechComposing.hpp"

#include "OrluneSpeech/Engines/OfflineAudioTranscriberFactory.hpp"
#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"
#include "OrluneSpeech/Moonshine/MoonshineAudioTranscriber.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechAudioTranscriber.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"

#include <utility>

namespace orlune {

bool OfflineSpeechComposing::hasSupportedEngine() {
    const SpeechEngineKind selected = settings().speechEngine();
    if (selected == SpeechEngineKind::moonshine || selected == SpeechEngineKind::online) {
        return true;
    }
    const std::shared_ptr<const SystemSpeechRuntime> runtime = systemSpeechRuntime();
    const std::uint64_t memory = installedMemory();
    const SpeechEngineFactory probes(
        {[memory] { return memory; },
         [runtime] { return runtime && !runtime->unavailableReason(); }},
        {});
    return probes.isSupported(SpeechEngineKind::appleSpeechAnalyzer) ||
           probes.isSupported(SpeechEngineKind::nemotron) ||
           probes.isSupported(SpeechEngineKind::parakeet);
}

void OfflineSpeechComposing::installOfflineTranscriberFactory() {
    OfflineAudioTranscriberFactory::Makers makers;
    // Installed memory does not change while the process runs.
    makers.installedMemory = [memory = installedMemory()] { return memory; };
    makers.streaming = [nemotron = nemotronModels(), parakeet = parakeetModels()](
                           SpeechEngineKind model,
                           bool supported) -> OfflineAudioTranscriberFactory::Transcriber {
        std::shared_ptr<StreamingSpeechModelManager> manager =
            model == SpeechEngineKind::nemotron ? nemotron : parakeet;
        if (!manager) {
            return std::make_shared<UnavailableAudioTranscriber>(transcriptionEngine(model));
        }
        return std::make_shared<StreamingSpeechAudioTranscriber>(std::move(manager), supported);
    };
    makers.moonshine = [moonshine =
                            moonshineModels()]() -> OfflineAudioTranscriberFactory::Transcriber {
        if (!moonshine) {
            return std::make_shared<UnavailableAudioTranscriber>(TranscriptionEngine::moonshine);
        }
        return std::make_shared<MoonshineAudioTranscriber>(moonshine);
    };
    makers.system = [runtime = systemSpeechRuntime()] {
        return std::make_shared<SystemAudioFileTranscriber>(runtime);
    };
    settings().setOfflineAudioTranscriber(OfflineAudioTranscriberFactory::make(std::move(makers)));
}

} // namespace orlune
