#pragma once

#include "Core/Transcription/OnlineTranscriptionError.hpp"

#include <filesystem>
#include <utility>

namespace orlune {

// An online take whose upload failed: the upload's OnlineTranscriptionError (same case, same
// text, so whoever catches that type sees nothing new) and the recording, kept so that it can
// be sent again instead of an hour of speech being lost. The recording stays until its owner
// deletes it (OnlineMicrophoneCapture::removeKeptRecording) once the dictation is saved or the
// user discards it. A plain value; may cross threads.
class KeptRecordingError : public OnlineTranscriptionError {
public:
    KeptRecordingError(const OnlineTranscriptionError& error, std::filesystem::path recording)
        : OnlineTranscriptionError(error)
        , recording_(std::move(recording)) {}

    // The take's 16 kHz mono AAC file.
    const std::filesystem::path& recording() const { return recording_; }

private:
    std::filesystem::path recording_;
};

} // namespace orlune
