#pragma once

#include "Core/Audio/TakeTranscripts.hpp"
#include "Core/Services/AudioRecording.hpp"
#include "Core/Services/DictationStore.hpp"
#include "Core/Services/InterruptionResuming.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Workspace/CleanupComposing.hpp"
#include "OrluneFeatures/Workspace/SavedAudioResolving.hpp"

#include <memory>

namespace orlune {

// What composing one dictation session needs beyond the cleanup: the library store, the
// recorder, a new transcriber and interruption policy per take. makeSession is written only
// against these. Main thread only.
class RecordingSessionComposing : public virtual CleanupComposing,
                                  public virtual SavedAudioResolving {
public:
    ~RecordingSessionComposing() override = default;

    virtual std::shared_ptr<DictationStore> store() const = 0;
    // The store a take saves into; the library's by default. (The workspace's keeps a save
    // that fails for later instead of failing the take.)
    virtual std::shared_ptr<DictationStore> takeStore() const { return store(); }
    // Absent when the host keeps no audio at all.
    virtual std::shared_ptr<AudioRecording> sessionAudioRecorder() const = 0;
    // Where a take keeps its words beside its recording while it runs; none by default.
    virtual std::shared_ptr<TakeTranscripts> takeTranscripts() const { return nullptr; }
    // A new transcriber for the next take, of the engine the settings select now.
    virtual std::shared_ptr<SpeechTranscribing> makeTranscriber() = 0;
    virtual std::shared_ptr<InterruptionResuming> makeInterruptionResumer() const = 0;

    // A new, idle session for one take, from the settings, vocabulary and style of this moment:
    // a new transcriber and refiner every time, the recorder only while audio is kept, a
    // 1800 s pause limit, the system clock.
    std::shared_ptr<DictationSession> makeSession();
};

} // namespace orlune
