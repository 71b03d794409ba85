#pragma once

#include "Core/Base/Duration.hpp"
#include "Core/Json/Json.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace orlune {

// The recording of one take: a file name inside the audio directory (never a path; the audio
// file store decides where it lives and refuses names it did not make) and its length.
struct RecordedAudio {
    std::string filename;
    Duration duration;

    // A recording from a length in seconds, converted to the nearest attosecond.
    static RecordedAudio fromSeconds(std::string filename, double seconds);

    // Whole seconds plus the attosecond remainder divided by 10^18.
    double durationSeconds() const { return duration.toSeconds(); }

    // {"filename", "duration"}; decoding throws JsonDecodingError unless both are present.
    Json toJson() const;
    static RecordedAudio fromJson(const Json& json);

    bool operator==(const RecordedAudio&) const = default;
};

} // namespace orlune

template <>
struct std::hash<orlune::RecordedAudio> {
    std::size_t operator()(const orlune::RecordedAudio& audio) const noexcept;
};
