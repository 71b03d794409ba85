#pragma once

#include "Core/Async/Task.hpp"

#include <string>
#include <string_view>

namespace orlune {

class SystemSpeechRuntime;

// Turns a user's locale setting into a locale the system speech engine serves. Stateless.
class SpeechLocaleResolver {
public:
    SpeechLocaleResolver() = delete;

    // Trims white space and line breaks at both ends and replaces every "_" by "-":
    // " en_US " becomes "en-US".
    static std::string normalizedIdentifier(std::string_view identifier);
    // The supported locale for the identifier. Throws OrluneError::modelAssetMissing with the
    // normalized identifier when the runtime serves none.
    static std::string resolve(const SystemSpeechRuntime& runtime, std::string_view identifier);
    // Returns once the locale's assets are installed; the runtime's error otherwise.
    static Task<void> ensureAssets(const SystemSpeechRuntime& runtime, std::string locale);
};

} // namespace orlune
