#pragma once

#include "Core/Engines/SpeechEngineKind.hpp"
#include "OrluneSpeech/Engines/EngineAvailability.hpp"
#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizerKit.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// Which on-device engines this machine offers in the settings, and why it does not offer the
// others, from the engine probes and the parts they ask: the streaming kit's reason for a model,
// the memory a model needs, Moonshine's missing library. A value the settings keep; its answers
// are read when asked.
class SpeechEngineOffer {
public:
    SpeechEngineOffer(SpeechEngineFactory probes, std::shared_ptr<const StreamingRecognizerKit> kit,
                      std::shared_ptr<const MoonshineModelManager> moonshine, std::uint64_t memory);

    // Why `engine` cannot run here, in words a user can read; none when it can. The system
    // speech engine and online always answer none: they say what is missing themselves.
    std::optional<std::string> unavailableReason(SpeechEngineKind engine) const;
    // The settings' availability of `engine` (EngineAvailability::make over these answers),
    // with Moonshine's download size from its manager.
    EngineAvailability availability(SpeechEngineKind engine) const;

private:
    SpeechEngineFactory probes_;
    std::shared_ptr<const StreamingRecognizerKit> kit_;
    std::shared_ptr<const MoonshineModelManager> moonshine_;
    std::uint64_t memory_;
};

} // namespace orlune
