#pragma once

#include <string_view>

namespace orlune {

// Classifies the failure of a model load from its local folder.
struct RewriteModelDiagnostics {
    RewriteModelDiagnostics() = delete;

    // True when the failure text points to missing or damaged model files that a fresh download
    // repairs. A text that mentions the network (or any "host") is never such a failure.
    // Case-insensitive; pure.
    static bool isRecoverableCacheError(std::string_view failure);
};

} // namespace orlune
