#include "OrluneFeatures/Workspace/SpeechEngineOffer.hpp"

#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"

namespace orlune {

SpeechEngineOffer::SpeechEngineOffer(SpeechEngineFactory probes,
                                     std::shared_ptr<const StreamingRecognizerKit> kit,
                                     std::shared_ptr<const MoonshineModelManager> moonshine,
                                     std::uint64_t memory)
    : probes_(std::move(probes))
    , kit_(std::move(kit))
    , moonshine_(std::move(moonshine))
    , memory_(memory) {}

std::optional<std::string> SpeechEngineOffer::unavailableReason(SpeechEngineKind engine) const {
    if (engine == SpeechEngineKind::appleSpeechAnalyzer || engine == SpeechEngineKind::online ||
        probes_.isSupported(engine)) {
        return std::nullopt;
    }
    if (engine == SpeechEngineKind::moonshine) {
        if (const auto reason = moonshine_ ? moonshine_->unavailableReason() : std::nullopt) {
            return reason;
        }
        return std::string("Moonshine cannot run in this program.");
    }
    const StreamingSpeechModel model = *streamingSpeechModel(engine);
    if (kit_) {
        if (auto reason = kit_->unavailableReasonFor(model)) {
            return reason;
        }
    }
    return "It needs at least " + std::to_string(minimumPhysicalMemory(model) >> 30) +
           " GB of memory.";
}

EngineAvailability SpeechEngineOffer::availability(SpeechEngineKind engine) const {
    EngineAvailability made = EngineAvailability::make(
        engine, [this](SpeechEngineKind each) { return probes_.isSupported(each); },
        [](SpeechEngineKind each) {
            const auto model = streamingSpeechModel(each);
            return model && StreamingSpeechModelFiles::shared().isDownloaded(*model);
        },
        [this](SpeechEngineKind each) {
            if (const auto model = streamingSpeechModel(each)) {
                return unsupportedReason(*model, memory_);
            }
            return unavailableReason(each).value_or("");
        });
    if (engine == SpeechEngineKind::moonshine && moonshine_) {
        made.availability.downloadSizeText = moonshine_->downloadSizeText();
    }
    return made;
}

} // namespace orlune
