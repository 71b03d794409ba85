#pragma once

#include "Cleanup/ModelCache/ModelCacheHealth.hpp"
#include "Cleanup/RewriteModels/RewriteModelState.hpp"
#include "Core/Async/Task.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orlune {

// How the workspace drives the on-device rewrite model's manager: prepare it (warm a healthy
// copy or download one) and unload it, seeing its state as it changes. Implemented by a
// serialised object; callable from any task.
class RewriteModelPreparing {
public:
    // Called with each state of one preparation, on whichever thread publishes it (the manager's
    // executor, a download or load in progress): hop to the main thread yourself.
    using StateObserver = std::function<void(const RewriteModelState&)>;

    virtual ~RewriteModelPreparing() = default;

    // The model-hub repository id of the model; fixed.
    virtual const std::string& modelRepoID() const = 0;
    // Returns once the model is loaded. `knownHealth` spares a second look at the folder;
    // `permitsDownload` allows fetching the model when the folder is not healthy. `onState`
    // receives the current state at once, then every change until this preparation ends.
    // Throws the preparation's error (its text is the failed state's), or Cancelled when the
    // caller was cancelled or an unload overtook the preparation.
    virtual Task<void> prepare(std::optional<ModelCacheHealth> knownHealth, bool permitsDownload,
                               StateObserver onState) = 0;
    // Drops the loaded model and stops a running preparation; the state becomes idle.
    // Idempotent.
    virtual Task<void> unload() = 0;
};

} // namespace orlune
