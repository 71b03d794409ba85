#pragma once

#include "OrluneSpeech/Audio/PCMBuffer.hpp"

namespace orlune {

// One buffer for the system speech engine, in the format it asked for (or the microphone's
// when no conversion was possible). Owns its samples.
struct AnalyzerInput {
    PCMBuffer buffer;
};

} // namespace orlune
