#pragma once

#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Services/AudioTranscribing.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orlune {

// Maps a selectable engine kind to its on-device file transcriber: the transcriber of the
// engine that serves the kind here, so that an import or a re-transcription falls back exactly as
// a live take does. The engines built elsewhere come in as makers; each mapping call builds a
// new transcriber value and never fails.
class OfflineAudioTranscriberFactory {
public:
    using Transcriber = std::shared_ptr<AudioTranscribing>;
    using Mapping = std::function<Transcriber(SpeechEngineKind)>;

    struct Makers {
        // The engine that serves a request for a kind (SpeechEngineFactory::servingKind), asked
        // afresh on every mapping call; none where nothing can.
        std::function<std::optional<SpeechEngineKind>(SpeechEngineKind)> serving;
        // The streaming file transcriber of `model` (nemotron or parakeet); `supported` says
        // whether the model can run here (false: it reports why on every file).
        std::function<Transcriber(SpeechEngineKind model, bool supported)> streaming;
        std::function<Transcriber()> moonshine;
        std::function<Transcriber()> system;
    };

    OfflineAudioTranscriberFactory() = delete;

    // online maps to an UnavailableAudioTranscriber for onlineAPI. A streaming kind nothing
    // serves maps to its own transcriber, unsupported; Moonshine and the system speech engine to
    // their own, which say what is missing.
    static Mapping make(Makers makers);
    // The serving answer of a tool that runs the engine it was asked for: a streaming model
    // only with installed memory at its floor (`installedMemory` read on every call).
    static std::function<std::optional<SpeechEngineKind>(SpeechEngineKind)>
    asRequested(std::function<std::uint64_t()> installedMemory);
};

} // namespace orlune
