#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orlune::testsupport {

// What FFmpeg reads back from an audio file.
struct AudioFileProbe {
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    // Seconds of decoded audio (decoded sample count / rate).
    double decodedSeconds = 0;
    // The container's own duration in seconds (0 when it gives none).
    double containerSeconds = 0;
    // RMS of the decoded samples of channel 0.
    double rms = 0;

    // None when the file cannot be opened or holds no audio track.
    static std::optional<AudioFileProbe> read(const std::filesystem::path& file);
};

} // namespace orlune::testsupport
