#pragma once

#include "OrluneSpeech/Moonshine/MoonshineLine.hpp"

#include <exception>

namespace orlune {

// What a Moonshine stream tells its listeners: a line that started, was transcribed again, got
// another text, another speaker or became complete, or an error of a transcription pass.
struct MoonshineStreamEvent {
    enum class Kind {
        lineStarted,
        lineUpdated,
        lineTextChanged,
        lineSpeakersChanged,
        lineCompleted,
        error
    };
    Kind kind = Kind::lineUpdated;
    // Every kind but error.
    MoonshineLine line;
    // The error kind only.
    std::exception_ptr error;
};

} // namespace orlune
