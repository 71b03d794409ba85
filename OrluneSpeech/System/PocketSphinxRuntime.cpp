/*
 * Serves PocketSphinx through the system speech interface for a single locale. Callers first get
 * the exact spelling from supportedLocale, then pass it to ensureAssets and makeAnalyzer, which
 * compare it as it stands and throw on "en". Analyzers are borrowed from a reuse object that lives
 * as long as the runtime needs it.
 */
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"

#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/System/PocketSphinxAnalyzer.hpp"

namespace orlune {

PocketSphinxRuntime::PocketSphinxRuntime(PocketSphinxModel model)
    : model_(std::move(model)) {}

std::shared_ptr<const SystemSpeechRuntime> PocketSphinxRuntime::debian() {
    return std::make_shared<const PocketSphinxRuntime>();
}

std::optional<std::string> PocketSphinxRuntime::unavailableReason() const {
    // The library is linked in; only the model can be missing.
    return model_.missingReason();
}

std::optional<std::string>
PocketSphinxRuntime::supportedLocale(const std::string& identifier) const {
    std::string lower;
    lower.reserve(identifier.size());
    // Lowers ASCII letters only, whatever the process locale: "EN-us" becomes "en-us" and gives
    // "en-US", while "en_US" keeps its underscore and matches nothing.
    for (const char c : identifier) {
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (lower == "en" || lower == "en-us") {
        return std::string(kLocale);
    }
    return std::nullopt;
}

bool PocketSphinxRuntime::assetsInstalled(const std::string& locale) const {
    return locale == kLocale && model_.missingFiles().empty();
}

Task<void> PocketSphinxRuntime::ensureAssets(std::string locale) const {
    // The coroutine is static and gets copies, so its task does not refer to this runtime.
    return checkAssets(model_, std::move(locale));
}

Task<void> PocketSphinxRuntime::checkAssets(PocketSphinxModel model, std::string locale) {
    if (locale != kLocale) {
        throw OrluneError::modelAssetMissing(locale);
    }
    if (const auto reason = model.missingReason()) {
        throw OrluneError::transcriberUnavailable(*reason);
    }
    co_return;
}

std::unique_ptr<SpeechAnalyzer> PocketSphinxRuntime::makeAnalyzer(const std::string& locale,
                                                                  bool partialResults) const {
    if (locale != kLocale) {
        throw OrluneError::modelAssetMissing(locale);
    }
    // An analyzer keeps its partial-results setting from construction, so "en-US" and
    // "en-US+partial" must not share one.
    const std::string key = locale + (partialResults ? "+partial" : "");
    return analyzers_->acquire(key, [this, partialResults]() -> std::unique_ptr<SpeechAnalyzer> {
        return std::make_unique<PocketSphinxAnalyzer>(model_, partialResults);
    });
}

} // namespace orlune
