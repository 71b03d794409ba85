#pragma once

#include "OrluneFeatures/Import/AudioFileImportOutcome.hpp"

#include <vector>

namespace orlune {

// The counts of one import run.
struct AudioFileImportSummary {
    // Files saved.
    int imported = 0;
    // Files that failed, cancelled ones included.
    int failed = 0;

    static AudioFileImportSummary of(const std::vector<AudioFileImportOutcome>& outcomes);

    bool operator==(const AudioFileImportSummary&) const = default;
};

} // namespace orlune
