#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Records/TranscriptionEngine.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace orlune {

// A whole-file speech engine, used by audio import and re-transcription.
class AudioTranscribing {
public:
    virtual ~AudioTranscribing() = default;

    virtual TranscriptionEngine engine() const = 0;
    // The transcript of the file. `vocabulary` lists the user's phrases to favour; an engine
    // that cannot use them says so where it implements this. Throws an error whose message the
    // user can read (an engine that is not prepared, a locale it cannot serve).
    virtual Task<std::string> transcribe(std::filesystem::path file, std::string localeIdentifier,
                                         std::vector<std::string> vocabulary) = 0;
};

} // namespace orlune
