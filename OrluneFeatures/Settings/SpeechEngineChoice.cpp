#include "OrluneFeatures/Settings/SpeechEngineChoice.hpp"

#include "OrluneFeatures/Settings/PreferenceDefaults.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"

namespace orlune {

SpeechEngineKind SpeechEngineChoice::storedEngine(const std::optional<std::string>& text) {
    if (!text) {
        return PreferenceDefaults::speechEngine;
    }
    return fromRaw<SpeechEngineKind>(*text).value_or(PreferenceDefaults::speechEngine);
}

SpeechEngineKind SpeechEngineChoice::forLocale(SpeechEngineKind engine, std::string_view locale) {
    return supports(engine, locale) ? engine : SpeechEngineKind::appleSpeechAnalyzer;
}

std::string SpeechEngineChoice::storedLocale(const SettingsStore& settings) {
    return settings.string(PreferenceKeys::locale)
        .value_or(std::string(PreferenceDefaults::locale));
}

SpeechEngineKind SpeechEngineChoice::resolve(const SettingsStore& settings) {
    return forLocale(storedEngine(settings.string(PreferenceKeys::speechEngine)),
                     storedLocale(settings));
}

} // namespace orlune
