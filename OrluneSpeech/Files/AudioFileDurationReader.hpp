#pragma once

#include "Core/Services/AudioDurationReading.hpp"

#include <atomic>

namespace orlune {

// Reads how long an audio file plays, with FFmpeg. Stateless; any thread.
class AudioFileDurationReader final : public AudioDurationReading {
public:
    // A file that ends sooner than this before the length its header states counts as whole:
    // headers and the last packet's timing differ by a frame or two.
    static constexpr double kEarlyEndSeconds = 0.5;

    // How long the file plays: the duration of its audio stream, or of the container when the
    // stream states none; zero for a missing file, a file without audio, or an unknown or
    // infinite duration, and for whatever the decoder refuses (AudioFileInput): no pipe or
    // playlist is ever waited on or followed. A file that ends early (its packets stop more
    // than kEarlyEndSeconds before the stated length, which is not a bit-rate estimate) plays
    // for what decodes. Both read the file to its end on a thread of their own; cancelling
    // stops the reading.
    Task<Duration> duration(std::filesystem::path file) override;
    // The same, with the stated length of a file that ends early.
    Task<AudioFileLength> length(std::filesystem::path file) override;

    // The same on the calling thread; stops early (answering zero) once `stop` is true.
    static AudioFileLength measure(const std::filesystem::path& file,
                                   const std::atomic<bool>& stop);
    static Duration read(const std::filesystem::path& file);

private:
    static Task<AudioFileLength> measureOnThread(std::filesystem::path file);
    static Task<Duration> playable(Task<AudioFileLength> length);
};

} // namespace orlune
