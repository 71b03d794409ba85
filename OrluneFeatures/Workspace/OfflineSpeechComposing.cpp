#include "OrluneFeatures/Workspace/OfflineSpeechComposing.hpp"

#include "OrluneSpeech/Engines/OfflineAudioTranscriberFactory.hpp"
#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"
#include "OrluneSpeech/Moonshine/MoonshineAudioTranscriber.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechAudioTranscriber.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"

#include <utility>

namespace orlune {

SpeechEngineFactory::Environment OfflineSpeechComposing::engineEnvironment() const {
    return SpeechEngineFactory::Environment::withMemory(installedMemory(), systemSpeechRuntime(),
                                                        streamingKit(), moonshineModels());
}

SpeechEngineFactory OfflineSpeechComposing::engineProbes() const {
    SpeechEngineFactory::Environment environment = engineEnvironment();
    environment.streamingModelInstalled = [nemotron = nemotronModels(),
                                           parakeet = parakeetModels()](SpeechEngineKind model) {
        const std::shared_ptr<StreamingSpeechModelManager>& manager =
            model == SpeechEngineKind::nemotron ? nemotron : parakeet;
        return manager && manager->isInstalled();
    };
    return SpeechEngineFactory(std::move(environment), {});
}

SpeechEngineOffer OfflineSpeechComposing::engineOffer() const {
    return SpeechEngineOffer(engineProbes(), streamingKit(), moonshineModels(), installedMemory());
}

bool OfflineSpeechComposing::hasSupportedEngine() {
    const SpeechEngineKind selected = settings().speechEngine();
    if (selected == SpeechEngineKind::online) {
        return true;
    }
    const SpeechEngineFactory probes = engineProbes();
    if (selected == SpeechEngineKind::moonshine) {
        return probes.isSupported(selected);
    }
    return probes.isSupported(SpeechEngineKind::appleSpeechAnalyzer) ||
           probes.isSupported(SpeechEngineKind::nemotron) ||
           probes.isSupported(SpeechEngineKind::parakeet);
}

void OfflineSpeechComposing::installOfflineTranscriberFactory() {
    OfflineAudioTranscriberFactory::Makers makers;
    makers.serving = [probes = engineProbes()](SpeechEngineKind kind) {
        return probes.servingKind(kind);
    };
    makers.streaming =
        [nemotron = nemotronModels(), parakeet = parakeetModels(), runtime = systemSpeechRuntime()](
            SpeechEngineKind model, bool supported) -> OfflineAudioTranscriberFactory::Transcriber {
        std::shared_ptr<StreamingSpeechModelManager> manager =
            model == SpeechEngineKind::nemotron ? nemotron : parakeet;
        if (!manager) {
            return std::make_shared<UnavailableAudioTranscriber>(transcriptionEngine(model));
        }
        // The live take's fallback: the system engine serves while the model is not loaded;
        // without it the file fails with the model's own reason.
        std::shared_ptr<AudioTranscribing> fallback;
        if (runtime && !runtime->unavailableReason()) {
            fallback = std::make_shared<SystemAudioFileTranscriber>(runtime);
        }
        return std::make_shared<StreamingSpeechAudioTranscriber>(std::move(manager), supported,
                                                                 std::move(fallback));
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
