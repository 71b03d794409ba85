#include "OrluneFeatures/Workspace/ReTranscribeComposing.hpp"

#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"

namespace orlune {

std::vector<ReTranscribeEngineOption> ReTranscribeComposing::makeReTranscribeEngines() const {
    std::vector<ReTranscribeEngineOption> options{ReTranscribeEngineOption::savedTranscript()};
    const SpeechEngineKind selected = settings().speechEngine();
    if (selected == SpeechEngineKind::online) {
        const std::shared_ptr<OnlineTranscriptionSettingsReading> online =
            settings().onlineTranscription();
        const OnlineTranscriptionConfiguration configuration = online->configuration();
        auto transcriber = std::make_shared<OnlineAudioTranscriber>(
            configuration, [online, configuration] { return online->apiKey(configuration); },
            online->httpTransport());
        options.emplace_back(std::string(displayName(online->provider())) + " \u00B7 sends audio",
                             std::move(transcriber));
    } else if (selected != SpeechEngineKind::appleSpeechAnalyzer &&
               settings().selectedEngineAvailability().isReady()) {
        options.emplace_back(settings().speechEngineName(), settings().makeAudioTranscriber());
    }
    const std::shared_ptr<const SystemSpeechRuntime> runtime = systemSpeechRuntime();
    if (runtime && !runtime->unavailableReason()) {
        options.emplace_back(std::string(displayName(SpeechEngineKind::appleSpeechAnalyzer)),
                             std::make_shared<SystemAudioFileTranscriber>(runtime));
    }
    return options;
}

} // namespace orlune
