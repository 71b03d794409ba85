#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Engines/ModelAvailability.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orlune {

// What the settings need of the Moonshine model manager: preparing the model, with the
// model's status reported as it changes. Implemented by the manager, a serialised object.
class MoonshineModelPreparing {
public:
    struct PrepareOptions {
        // The model files may be downloaded when missing; only with the user's consent.
        bool allowDownload = false;
        // The user asked for this preparation just now: a model folder that is there but fails
        // its check is then replaced by a fresh download (with allowDownload).
        bool userInitiated = false;
    };
    // Called from the manager's own context, or from the downloader's thread for download
    // progress, possibly many times.
    using StatusHandler = std::function<void(ModelAvailability::Status)>;

    virtual ~MoonshineModelPreparing() = default;

    // Returns once the model is loaded. Reports `ready` at once for a loaded model and
    // `notDownloaded` when files are missing and downloading is not allowed. Throws an error
    // whose text the user can read when the model cannot be prepared, and Cancelled when the
    // calling task is cancelled.
    virtual Task<void> prepare(PrepareOptions options, StatusHandler onStatus) = 0;
    // The size text of the model's download; the catalogue's by default.
    virtual std::optional<std::string> downloadSizeText() const {
        return orlune::downloadSizeText(SpeechEngineKind::moonshine);
    }
};

} // namespace orlune
