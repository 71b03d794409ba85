#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "Core/Services/AudioRecording.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orlune {

class AudioFileStoring;
class LiveAudioTap;

// Keeps each take of the dictation session: names the take's file through the audio store,
// tells the shared writer to begin and, at the end, keeps a take longer than 0.1 s as a
// `RecordedAudio` or deletes it. Operations run one at a time, in call order; none fails.
// `start` and `stop` wait briefly for the writer thread.
class MicAudioRecorder final : public AudioRecording {
public:
    // Takes of 0.1 s or less are not kept.
    static constexpr double kMinimumSeconds = 0.1;

    MicAudioRecorder(std::shared_ptr<AudioFileStoring> store, std::shared_ptr<LiveAudioTap> tap);

    // Begins the take `take`; ignored while one is being recorded. When the store's folder is
    // not private to this user (ensureDirectory false) it logs that and records nothing: `stop`
    // then gives none.
    Task<void> start(Uuid take) override;
    // Ends the take (it also finishes the shared writer when no take was started).
    Task<std::optional<RecordedAudio>> stop() override;
    // The file name of the take being recorded now; none between takes. Clearing the saved
    // audio leaves that file alone. Any thread.
    std::optional<std::string> recordingFilename() const;

private:
    void startNow(const Uuid& take);
    std::optional<RecordedAudio> stopNow();

    std::shared_ptr<AudioFileStoring> store_;
    std::shared_ptr<LiveAudioTap> tap_;
    std::optional<std::string> currentFilename_;
    // Each operation runs whole under this lock: they have no suspension point, so this keeps
    // them one at a time in call order.
    mutable std::mutex lock_;
};

} // namespace orlune
