#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"

#include "OrluneSpeech/Engines/InstalledMemory.hpp"
#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizerKit.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

namespace orlune {

SpeechEngineFactory::Environment SpeechEngineFactory::Environment::onThisMachine(
    std::shared_ptr<const SystemSpeechRuntime> runtime,
    std::shared_ptr<const StreamingRecognizerKit> kit,
    std::shared_ptr<const MoonshineModelManager> moonshine) {
    Environment environment =
        withMemory(0, std::move(runtime), std::move(kit), std::move(moonshine));
    environment.installedMemory = [] { return InstalledMemory::bytes(); };
    return environment;
}

SpeechEngineFactory::Environment SpeechEngineFactory::Environment::withMemory(
    std::uint64_t memory, std::shared_ptr<const SystemSpeechRuntime> runtime,
    std::shared_ptr<const StreamingRecognizerKit> kit,
    std::shared_ptr<const MoonshineModelManager> moonshine) {
    return {[memory] { return memory; },
            [runtime = std::move(runtime)] { return runtime && !runtime->unavailableReason(); },
            [kit = std::move(kit)](SpeechEngineKind model) {
                const auto streaming = streamingSpeechModel(model);
                return kit && streaming && !kit->unavailableReasonFor(*streaming);
            },
            {},
            [moonshine = std::move(moonshine)] {
                return moonshine && !moonshine->unavailableReason();
            }};
}

SpeechEngineFactory::Transcriber
SpeechEngineFactory::Makers::streamingKitUnavailable(SpeechEngineKind, Transcriber fallback) {
    return fallback;
}

SpeechEngineFactory::SpeechEngineFactory(Environment environment, Makers makers)
    : environment_(std::move(environment))
    , makers_(std::move(makers)) {}

bool SpeechEngineFactory::streamingRuntime(SpeechEngineKind model) const {
    return environment_.streamingRuntimeAvailable && environment_.streamingRuntimeAvailable(model);
}

bool SpeechEngineFactory::runs(SpeechEngineKind model, std::uint64_t memory) const {
    return memory >= (model == SpeechEngineKind::nemotron ? kNemotronFloor : kParakeetFloor) &&
           streamingRuntime(model);
}

std::optional<SpeechEngineKind> SpeechEngineFactory::bestStreamingModel() const {
    const std::uint64_t memory = environment_.installedMemory();
    if (runs(SpeechEngineKind::nemotron, memory)) {
        return SpeechEngineKind::nemotron;
    }
    if (runs(SpeechEngineKind::parakeet, memory)) {
        return SpeechEngineKind::parakeet;
    }
    return std::nullopt;
}

std::optional<SpeechEngineKind>
SpeechEngineFactory::alternateStreamingModel(SpeechEngineKind model) const {
    const SpeechEngineKind other = model == SpeechEngineKind::nemotron ? SpeechEngineKind::parakeet
                                                                       : SpeechEngineKind::nemotron;
    if (runs(other, environment_.installedMemory())) {
        return other;
    }
    return std::nullopt;
}

bool SpeechEngineFactory::moonshineRuns() const {
    return environment_.moonshineAvailable && environment_.moonshineAvailable();
}

bool SpeechEngineFactory::isSupported(SpeechEngineKind kind) const {
    switch (kind) {
    case SpeechEngineKind::nemotron:
    case SpeechEngineKind::parakeet:
        return runs(kind, environment_.installedMemory());
    case SpeechEngineKind::moonshine:
        return moonshineRuns();
    case SpeechEngineKind::online:
        return true;
    case SpeechEngineKind::appleSpeechAnalyzer:
        return environment_.systemSpeechAvailable();
    }
    return false;
}

SpeechEngineKind SpeechEngineFactory::defaultEngineKind() const {
    const std::uint64_t memory = environment_.installedMemory();
    for (const SpeechEngineKind model : {SpeechEngineKind::nemotron, SpeechEngineKind::parakeet}) {
        if (runs(model, memory) && environment_.streamingModelInstalled &&
            environment_.streamingModelInstalled(model)) {
            return model;
        }
    }
    return SpeechEngineKind::appleSpeechAnalyzer;
}

std::optional<SpeechEngineKind> SpeechEngineFactory::systemServing() const {
    if (environment_.systemSpeechAvailable()) {
        return SpeechEngineKind::appleSpeechAnalyzer;
    }
    return bestStreamingModel();
}

std::optional<SpeechEngineKind> SpeechEngineFactory::servingKind(SpeechEngineKind kind) const {
    switch (kind) {
    case SpeechEngineKind::online:
        return kind;
    case SpeechEngineKind::moonshine:
        if (moonshineRuns()) {
            return kind;
        }
        return systemServing();
    case SpeechEngineKind::appleSpeechAnalyzer:
        return systemServing();
    case SpeechEngineKind::nemotron:
    case SpeechEngineKind::parakeet:
        if (runs(kind, environment_.installedMemory())) {
            return kind;
        }
        if (const auto other = alternateStreamingModel(kind)) {
            return other;
        }
        if (environment_.systemSpeechAvailable()) {
            return SpeechEngineKind::appleSpeechAnalyzer;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

SpeechEngineFactory::Transcriber SpeechEngineFactory::systemOr(const Maker& makeFallback) const {
    return environment_.systemSpeechAvailable() ? makers_.system() : makeFallback();
}

SpeechEngineFactory::Transcriber
SpeechEngineFactory::systemRequest(const Maker& makeFallback) const {
    if (environment_.systemSpeechAvailable()) {
        return makers_.system();
    }
    if (const auto model = bestStreamingModel()) {
        return makers_.streaming(*model, makeFallback());
    }
    return makeFallback();
}

SpeechEngineFactory::Transcriber SpeechEngineFactory::make(SpeechEngineKind kind,
                                                           const Maker& makeOnline,
                                                           const Maker& makeFallback) const {
    switch (kind) {
    case SpeechEngineKind::moonshine:
        if (moonshineRuns()) {
            return makers_.moonshine();
        }
        return systemRequest(makeFallback);
    case SpeechEngineKind::online:
        if (makeOnline) {
            return makeOnline();
        }
        return std::make_shared<UnsupportedSpeechTranscriber>(TranscriptionEngine::onlineAPI,
                                                              kOnlineMissingReason);
    case SpeechEngineKind::appleSpeechAnalyzer:
        return systemRequest(makeFallback);
    case SpeechEngineKind::nemotron:
    case SpeechEngineKind::parakeet: {
        // Memory is read once for the requested model; only where it cannot run is the other
        // one considered (which cannot fit for a Parakeet request).
        if (runs(kind, environment_.installedMemory())) {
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
