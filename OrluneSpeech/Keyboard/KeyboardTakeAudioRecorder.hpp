#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "Core/Services/AudioRecording.hpp"
#include "OrluneSpeech/Keyboard/KeyboardAudioTake.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orlune {

class AudioFileStoring;

// The recorder of a keyboard dictation: it records nothing itself, but keeps a copy of the
// finished take's file in the audio store under the recording's identity and hands that copy
// over on `stop`. Operations run one at a time, in call order; none fails.
//
//     co_await recorder->start(id);          // by the dictation session
//     recorder->retainTake(take);            // in the take's finish, before the file is deleted
//     auto audio = co_await recorder->stop();
//     recorder->failureMessage();            // why nothing was kept, if so
class KeyboardTakeAudioRecorder final : public AudioRecording {
public:
    static constexpr const char* kNotStartedMessage = "Audio saving had not started.";
    static constexpr const char* kCouldNotSaveMessage =
        "Couldn't save audio. Your transcript is still available.";

    explicit KeyboardTakeAudioRecorder(std::shared_ptr<AudioFileStoring> store);

    // Opens the recording `id` and forgets the last kept copy and failure.
    Task<void> start(Uuid id) override;
    // Closes the recording and returns the kept copy (none when nothing was kept); the copy and
    // the failure message stay readable until the next start.
    Task<std::optional<RecordedAudio>> stop() override;
    // The keyboard sends the take's audio with its transcript, after the capture stopped.
    bool closesWithTheCapture() const override { return false; }

    // Copies the take's file to "<id>.m4a" in the store (0600 in the private folder), replacing
    // an earlier copy atomically: readers see the old or the new file, never a part, and a
    // failed copy leaves the earlier one in place. The take's own file is left where it is.
    // Blocking file work on the calling thread.
    void retainTake(const KeyboardAudioTake& take);

    std::optional<std::string> failureMessage() const;

private:
    std::shared_ptr<AudioFileStoring> store_;
    std::optional<Uuid> id_;
    std::optional<RecordedAudio> audio_;
    std::optional<std::string> failureMessage_;
    // Every operation runs whole under it: none suspends, so they stay one at a time.
    mutable std::mutex lock_;
};

} // namespace orlune
