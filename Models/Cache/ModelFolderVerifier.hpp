#pragma once

#include "Models/Cache/ModelFolder.hpp"
#include "Models/Download/RewriteModelExport.hpp"

#include <optional>
#include <string_view>

namespace orlune {

// The check before every load of a downloaded model: the folder's download record is there and
// belongs to the model, and every file it lists is a regular file of the recorded size and
// SHA-256, and, where the model's export is pinned, the record lists that file with the pinned
// size and digest. Reads every listed byte (blocking; a worker thread's job). Stops with
// Cancelled when the task running it is cancelled.
struct ModelFolderVerifier {
    ModelFolderVerifier() = delete;

    // Throws ModelCacheError: recordMissing, recordInvalid (also for another repository's
    // record), fileMissing (also the pinned file absent from the record) or fileDamaged (also a
    // record that disagrees with the pin), each of which a fresh download repairs.
    static void verify(const ModelFolder& folder, std::string_view repoID,
                       const std::optional<RewriteModelExport>& pinned = std::nullopt);
};

} // namespace orlune
