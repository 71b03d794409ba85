/*
 * Tallies a batch by success alone, so the two counts add up to the number of outcomes given.
 */
#include "OrluneFeatures/Import/AudioFileImportSummary.hpp"

namespace orlune {

AudioFileImportSummary
AudioFileImportSummary::of(const std::vector<AudioFileImportOutcome>& outcomes) {
    AudioFileImportSummary summary;
    for (const AudioFileImportOutcome& outcome : outcomes) {
        ++(outcome.succeeded() ? summary.imported : summary.failed);
    }
    return summary;
}

} // namespace orlune
