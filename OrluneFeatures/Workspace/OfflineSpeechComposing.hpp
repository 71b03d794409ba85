#pragma once

#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneFeatures/Workspace/SpeechEngineOffer.hpp"
#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizerKit.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

#include <cstdint>
#include <memory>

namespace orlune {

// What the on-device speech engines need: the settings and the three model managers, with the
// engine probes of this machine. Main thread only.
class OfflineSpeechComposing {
public:
    virtual ~OfflineSpeechComposing() = default;

    virtual SettingsViewModel& settings() = 0;
    virtual std::shared_ptr<StreamingSpeechModelManager> nemotronModels() const = 0;
    virtual std::shared_ptr<StreamingSpeechModelManager> parakeetModels() const = 0;
    virtual std::shared_ptr<MoonshineModelManager> moonshineModels() const = 0;
    // The system speech engine's runtime (PocketSphinx with Debian's model here).
    virtual std::shared_ptr<const SystemSpeechRuntime> systemSpeechRuntime() const = 0;
    // Installed memory in bytes; read on every question.
    virtual std::uint64_t installedMemory() const = 0;
    // The runtime of the two streaming models; null when there is none.
    virtual std::shared_ptr<const StreamingRecognizerKit> streamingKit() const = 0;

    // What this machine's engine decisions read: the memory, the system engine, the streaming
    // kit and the Moonshine manager's library (no model counts as installed).
    SpeechEngineFactory::Environment engineEnvironment() const;
    // This machine's engine decisions (which engine runs, which serves a request, which one a
    // first launch stores: a streaming model only when its manager has it installed), without
    // the makers of live transcribers.
    SpeechEngineFactory engineProbes() const;
    // Which engines this machine offers and why not the others, over the same probes.
    SpeechEngineOffer engineOffer() const;

    // The online engine always, Moonshine where it runs; otherwise whether this machine runs
    // the system engine, Nemotron or Parakeet, whichever of them is selected.
    bool hasSupportedEngine();
    // Gives the settings the whole-file transcribers of the three managers and the system
    // engine, each for the engine that serves the asked one here (as for a live take, the
    // system engine also serving while a streaming model is not loaded), replacing an earlier
    // factory.
    void installOfflineTranscriberFactory();
};

} // namespace orlune
