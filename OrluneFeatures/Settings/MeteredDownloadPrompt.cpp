/*
 * Builds the alert text from the engine's display name and size; a sizeText of "600 MB" reads
 * "about 600 MB".
 */
#include "OrluneFeatures/Settings/MeteredDownloadPrompt.hpp"

namespace orlune {

std::string MeteredDownloadPrompt::message() const {
    const std::string size = sizeText ? "about " + *sizeText : "several hundred megabytes";
    return std::string(displayName(engine)) + " needs " + size +
           ". You're on a metered connection, so this may count against your data plan.";
}

} // namespace orlune
