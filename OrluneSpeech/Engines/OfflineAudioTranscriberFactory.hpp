#pragma once

#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Services/AudioTranscribing.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace orlune {

// Maps a selectable engine kind to its on-device file transcriber. The engines built elsewhere
// come in as makers; each mapping call builds a new transcriber value and never fails.
class OfflineAudioTranscriberFactory {
public:
    using Transcriber = std::shared_ptr<AudioTranscribing>;
    using Mapping = std::function<Transcriber(SpeechEngineKind)>;

    struct Makers {
        // Installed memory in bytes, read afresh on every mapping call.
        std::function<std::uint64_t()> installedMemory;
        // The streaming file transcriber of `model` (nemotron or parakeet); `supported` says
        // whether the machine has the model's memory floor.
        std::function<Transcriber(SpeechEngineKind model, bool supported)> streaming;
        std::function<Transcriber()> moonshine;
        std::function<Transcriber()> system;
    };

    OfflineAudioTranscriberFactory() = delete;

    // online maps to an UnavailableAudioTranscriber for onlineAPI.
    static Mapping make(Makers makers);
};

} // namespace orlune
