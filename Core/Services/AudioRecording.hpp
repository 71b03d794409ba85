#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/RecordedAudio.hpp"

#include <optional>

namespace orlune {

// Writes the recording of one take. Implementations serialise their operations; neither fails.
class AudioRecording {
public:
    virtual ~AudioRecording() = default;

    // Begins writing the take to the file the audio store names for `take`; does nothing while
    // a take is being written.
    virtual Task<void> start(Uuid take) = 0;
    // Ends the take; absent when none was being written or none was kept.
    virtual Task<std::optional<RecordedAudio>> stop() = 0;
    // Whether the recording is complete once the capture stops, so it can be closed before the
    // transcript is awaited; false where the audio arrives with the transcript.
    virtual bool closesWithTheCapture() const { return true; }
};

} // namespace orlune
