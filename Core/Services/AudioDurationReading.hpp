#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Base/Duration.hpp"

#include <filesystem>

namespace orlune {

// Reads an audio file's duration. Never fails.
class AudioDurationReading {
public:
    virtual ~AudioDurationReading() = default;

    // Zero when the file cannot be read, is not audio or has no definite length.
    virtual Task<Duration> duration(std::filesystem::path file) = 0;
};

} // namespace orlune
