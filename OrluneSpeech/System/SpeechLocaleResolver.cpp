/*
 * Maps a locale setting to the runtime's own spelling: the text is normalized, then the runtime is
 * asked. Later calls need the runtime's answer, not the normalized text: " en_us " is normalized
 * to "en-us", for which PocketSphinxRuntime returns "en-US".
 */
#include "OrluneSpeech/System/SpeechLocaleResolver.hpp"

#include "Core/Errors/OrluneError.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

#include <algorithm>

namespace orlune {

std::string SpeechLocaleResolver::normalizedIdentifier(std::string_view identifier) {
    std::string normalized = text::trimmed(identifier);
    std::replace(normalized.begin(), normalized.end(), '_', '-');
    return normalized;
}

std::string SpeechLocaleResolver::resolve(const SystemSpeechRuntime& runtime,
                                          std::string_view identifier) {
    const std::string normalized = normalizedIdentifier(identifier);
    if (auto supported = runtime.supportedLocale(normalized)) {
        return *supported;
    }
    throw OrluneError::modelAssetMissing(normalized);
}

Task<void> SpeechLocaleResolver::ensureAssets(const SystemSpeechRuntime& runtime,
                                              std::string locale) {
    // Not a coroutine itself; it hands on the runtime's task.
    return runtime.ensureAssets(std::move(locale));
}

} // namespace orlune
