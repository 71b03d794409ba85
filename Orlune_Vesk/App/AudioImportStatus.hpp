#pragma once

#include "OrluneFeatures/Import/AudioFileImportSummary.hpp"

namespace orlune {

// The state of the current or last audio import.
struct AudioImportStatus {
    enum class Kind { importing, finished, idle };
    Kind kind = Kind::idle;
    // importing: how many files.
    int fileCount = 0;
    // finished: the counts.
    int imported = 0;
    int failed = 0;
    // finished: the user stopped it; `failed` counts the files it never got to.
    bool cancelled = false;

    static AudioImportStatus importing(int files) { return {Kind::importing, files, 0, 0, false}; }
    static AudioImportStatus finished(AudioFileImportSummary summary, bool cancelled = false) {
        return {Kind::finished, 0, summary.imported, summary.failed, cancelled};
    }
    bool operator==(const AudioImportStatus&) const = default;
};

} // namespace orlune
