#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Base/Duration.hpp"

#include <filesystem>
#include <optional>
#include <utility>

namespace orlune {

// How long an audio file plays and, for a file that ends before the length its header states
// (a download or copy cut short), that stated length.
struct AudioFileLength {
    Duration playable;
    // Present only when the file ends early.
    std::optional<Duration> stated;

    AudioFileLength() = default;
    explicit AudioFileLength(Duration playing, std::optional<Duration> statedLonger = {})
        : playable(playing)
        , stated(statedLonger) {}

    bool endsEarly() const { return stated.has_value(); }
    bool operator==(const AudioFileLength&) const = default;
};

// Reads an audio file's duration. Never fails.
class AudioDurationReading {
public:
    virtual ~AudioDurationReading() = default;

    // Zero when the file cannot be read, is not audio or has no definite length.
    virtual Task<Duration> duration(std::filesystem::path file) = 0;
    // The duration with what the file states, when it states more than it holds. A reader that
    // cannot tell answers its duration alone.
    virtual Task<AudioFileLength> length(std::filesystem::path file) {
        return lengthOf(duration(std::move(file)));
    }

private:
    static Task<AudioFileLength> lengthOf(Task<Duration> duration) {
        const Duration playable = co_await std::move(duration);
        co_return AudioFileLength(playable);
    }
};

} // namespace orlune
