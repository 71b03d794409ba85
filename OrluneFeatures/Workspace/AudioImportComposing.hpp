#pragma once

#include "Core/Services/DictationStore.hpp"
#include "OrluneFeatures/Import/AudioFileImporter.hpp"
#include "OrluneFeatures/Workspace/CleanupComposing.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

#include <memory>

namespace orlune {

// What importing audio files needs beyond the cleanup: the library store and whether an import
// or a take is under way. Main thread only.
class AudioImportComposing : public virtual CleanupComposing {
public:
    ~AudioImportComposing() override = default;

    virtual std::shared_ptr<DictationStore> store() const = 0;
    // An import or a recording is running.
    virtual bool isBusy() const = 0;
    virtual std::shared_ptr<const SystemSpeechRuntime> systemSpeechRuntime() const = 0;

    // Never while busy; with a local engine selected, only when the system speech engine can
    // transcribe files here.
    bool canImportAudio() const;
    // The selected engine's file transcriber, a refiner factory of this moment, the store, the
    // file duration reader and the system clock.
    AudioFileImporter makeAudioFileImporter() const;
};

} // namespace orlune
