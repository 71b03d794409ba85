#pragma once

#include "Core/Services/AudioDurationReading.hpp"

namespace orlune {

// Reads how long an audio file plays, with FFmpeg. Stateless; any thread.
class AudioFileDurationReader final : public AudioDurationReading {
public:
    // The duration of the file's audio stream, or of the container when the stream states none;
    // zero for a missing file, a file without audio, or an unknown or infinite duration, and for
    // whatever the decoder refuses (AudioFileInput): no pipe or playlist is ever waited on or
    // followed.
    Task<Duration> duration(std::filesystem::path file) override;

    // The same, synchronously.
    static Duration read(const std::filesystem::path& file);
};

} // namespace orlune
