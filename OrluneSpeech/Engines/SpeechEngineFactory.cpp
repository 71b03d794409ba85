#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"

#include "OrluneSpeech/Engines/InstalledMemory.hpp"
#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

namespace orlune {

SpeechEngineFactory::Environment SpeechEngineFactory::Environment::onThisMachine(
    std::shared_ptr<const SystemSpeechRuntime> runtime) {
    return {[] { return InstalledMemory::bytes(); },
            [runtime = std::move(runtime)] { return !runtime->unavailableReason(); }};
}

SpeechEngineFactory::Transcriber
SpeechEngineFactory::Makers::streamingKitUnavailable(SpeechEngineKind, Transcriber fallback) {
    return fallback;
}

SpeechEngineFactory::SpeechEngineFactory(Environment environment, Makers makers)
    : environment_(std::move(environment))
    , makers_(std::move(makers)) {}

bool SpeechEngineFactory::fits(SpeechEngineKind model, std::uint64_t memory) const {
    return memory >= (model == SpeechEngineKind::nemotron ? kNemotronFloor : kParakeetFloor);
}

std::optional<SpeechEngineKind> SpeechEngineFactory::bestStreamingModel() const {
    const std::uint64_t memory = environment_.installedMemory();
    if (fits(SpeechEngineKind::nemotron, memory)) {
        return SpeechEngineKind::nemotron;
    }
    if (fits(SpeechEngineKind::parakeet, memory)) {
        return SpeechEngineKind::parakeet;
    }
    return std::nullopt;
}

std::optional<SpeechEngineKind>
SpeechEngineFactory::alternateStreamingModel(SpeechEngineKind model) const {
    const SpeechEngineKind other = model == SpeechEngineKind::nemotron ? SpeechEngineKind::parakeet
                                                                       : SpeechEngineKind::nemotron;
    if (fits(other, environment_.installedMemory())) {
        return other;
    }
    return std::nullopt;
}

bool SpeechEngineFactory::isSupported(SpeechEngineKind kind) const {
    switch (kind) {
    case SpeechEngineKind::nemotron:
    case SpeechEngineKind::parakeet:
        return fits(kind, environment_.installedMemory());
    case SpeechEngineKind::moonshine:
    case SpeechEngineKind::online:
        return true;
    case SpeechEngineKind::appleSpeechAnalyzer:
        return environment_.systemSpeechAvailable();
    }
    return false;
}

SpeechEngineKind SpeechEngineFactory::defaultEngineKind() const {
    const std::uint64_t memory = environment_.installedMemory();
    if (fits(SpeechEngineKind::nemotron, memory)) {
        return SpeechEngineKind::nemotron;
    }
    if (fits(SpeechEngineKind::parakeet, memory)) {
        return SpeechEngineKind::parakeet;
    }
    return SpeechEngineKind::appleSpeechAnalyzer;
}

SpeechEngineFactory::Transcriber SpeechEngineFactory::systemOr(const Maker& makeFallback) const {
    return environment_.systemSpeechAvailable() ? makers_.system() : makeFallback();
}

SpeechEngineFactory::Transcriber SpeechEngineFactory::make(SpeechEngineKind kind,
                                                           const Maker& makeOnline,
                                                           const Maker& makeFallback) const {
    switch (kind) {
    case SpeechEngineKind::moonshine:
        return makers_.moonshine();
    case SpeechEngineKind::online:
        if (makeOnline) {
            return makeOnline();
        }
        return std::make_shared<UnsupportedSpeechTranscriber>(TranscriptionEngine::onlineAPI,
                                                              kOnlineMissingReason);
    case SpeechEngineKind::appleSpeechAnalyzer:
        if (environment_.systemSpeechAvailable()) {
            return makers_.system();
        }
        if (const auto model = bestStreamingModel()) {
            return makers_.streaming(*model, makeFallback());
        }
        return makeFallback();
    case SpeechEngineKind::nemotron:
    case SpeechEngineKind::parakeet: {
        // Memory is read once for the requested model; only below its floor is the other one
        // considered (which cannot fit for a Parakeet request).
        if (fits(kind, environment_.installedMemory())) {
            return makers_.streaming(kind, systemOr(makeFallback));
        }
        if (const auto other = alternateStreamingModel(kind)) {
            return makers_.streaming(*other, systemOr(makeFallback));
        }
        return systemOr(makeFallback);
    }
    }
    return makeFallback();
}

} // namespace orlune
