#pragma once

#include "Models/Cache/ModelFolder.hpp"

#include <string_view>

namespace orlune {

// The check before every load of a downloaded model: the folder's download record is there and
// belongs to the model, and every file it lists is a regular file of the recorded size and
// SHA-256. Reads every listed byte (blocking; a worker thread's job). Stops with Cancelled when
// the task running it is cancelled.
struct ModelFolderVerifier {
    ModelFolderVerifier() = delete;

    // Throws ModelCacheError: recordMissing, recordInvalid (also for another repository's
    // record), fileMissing or fileDamaged, each of which a fresh download repairs.
    static void verify(const ModelFolder& folder, std::string_view repoID);
};

} // namespace orlune
