#pragma once

#include "Core/Async/Stream.hpp"
#include "OrluneSpeech/Audio/PCMBuffer.hpp"

#include <filesystem>
#include <string>

namespace orlune {

// The recording capture of one online take: it records the take into a file while the
// microphone runs, then hands the file over for upload. One object per take, never restarted.
class OnlineAudioCapturing {
public:
    virtual ~OnlineAudioCapturing() = default;

    // Whether the microphone was interrupted during the take.
    virtual bool wasInterrupted() const = 0;
    // Begins recording and starts the microphone; the buffers arrive on the returned stream,
    // which ends once the capture is stopped. Throws the microphone's error (the capture is
    // stopped then; the caller discards it). Called once.
    virtual Stream<PCMBuffer> start() = 0;
    // Stops the microphone; the buffer stream ends. Any thread, any time, repeatable.
    virtual void stop() = 0;
    // Closes the recording once the stream has ended and returns its file. Throws
    // OrluneError::audioInputProducedNothing when no buffer arrived,
    // OnlineTranscriptionError::unreadableAudio when nothing usable was written.
    virtual std::filesystem::path finish() = 0;
    // Hands the finished recording over for good: `discard` then leaves its file alone.
    // Returns where the file is kept.
    virtual std::filesystem::path keep() = 0;
    // Stops everything and deletes the recording unless it was kept. Never fails.
    virtual void discard() = 0;
    // `text`, or the empty text when buffers were measured but speech was never detected.
    virtual std::string gatedTranscript(std::string text) const = 0;
};

} // namespace orlune
