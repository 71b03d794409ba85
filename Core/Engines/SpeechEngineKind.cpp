#include "Core/Engines/SpeechEngineKind.hpp"

#include "Core/Engines/ByteCountText.hpp"
#include "Core/Text/CaseMapping.hpp"

#include <unicode/locid.h>

namespace orlune {

std::string_view displayName(SpeechEngineKind kind) {
    switch (kind) {
    case SpeechEngineKind::nemotron:
        return "Nemotron Streaming (NVIDIA)";
    case SpeechEngineKind::parakeet:
        return "Parakeet Unified (NVIDIA)";
    case SpeechEngineKind::moonshine:
        return "Moonshine v2 Medium";
    case SpeechEngineKind::appleSpeechAnalyzer:
        return "System speech engine (PocketSphinx)";
    case SpeechEngineKind::online:
        return "Online transcription";
    }
    return {};
}

std::optional<std::int64_t> downloadBytes(SpeechEngineKind kind) {
    switch (kind) {
    case SpeechEngineKind::nemotron:
        return 800'000'000;
    case SpeechEngineKind::parakeet:
        return 850'000'000;
    case SpeechEngineKind::moonshine:
        return 269'141'623;
    case SpeechEngineKind::appleSpeechAnalyzer:
    case SpeechEngineKind::online:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> downloadSizeText(SpeechEngineKind kind) {
    if (const auto bytes = downloadBytes(kind)) {
        return byteCountFileText(*bytes);
    }
    return std::nullopt;
}

std::string subtitle(SpeechEngineKind kind) {
    const auto size = downloadSizeText(kind).value_or("");
    switch (kind) {
    case SpeechEngineKind::nemotron:
        return "Best live English \u00B7 cache-aware \u00B7 " + size;
    case SpeechEngineKind::parakeet:
        return "Lowest-latency English \u00B7 high accuracy \u00B7 " + size;
    case SpeechEngineKind::moonshine:
        return "English \u00B7 Offline \u00B7 " + size;
    case SpeechEngineKind::appleSpeechAnalyzer:
        // Debian's PocketSphinx model is the US English one.
        return "On-device \u00B7 US English \u00B7 no download";
    case SpeechEngineKind::online:
        return "Records first, then sends audio to your selected API";
    }
    return {};
}

TranscriptionEngine transcriptionEngine(SpeechEngineKind kind) {
    switch (kind) {
    case SpeechEngineKind::nemotron:
        return TranscriptionEngine::nemotron;
    case SpeechEngineKind::parakeet:
        return TranscriptionEngine::parakeet;
    case SpeechEngineKind::moonshine:
        return TranscriptionEngine::moonshine;
    case SpeechEngineKind::appleSpeechAnalyzer:
        return TranscriptionEngine::appleSpeechAnalyzer;
    case SpeechEngineKind::online:
        return TranscriptionEngine::onlineAPI;
    }
    return TranscriptionEngine::appleSpeechAnalyzer;
}

bool supports(SpeechEngineKind kind, std::string_view localeIdentifier) {
    switch (kind) {
    case SpeechEngineKind::nemotron:
    case SpeechEngineKind::parakeet:
        return text::lowercased(localeIdentifier).starts_with("en");
    case SpeechEngineKind::moonshine: {
        // ICU reads the language subtag and lower-cases it, as the platform's locale does.
        const std::string id(localeIdentifier);
        const icu::Locale locale(id.c_str());
        return !locale.isBogus() && std::string_view(locale.getLanguage()) == "en";
    }
    case SpeechEngineKind::appleSpeechAnalyzer:
    case SpeechEngineKind::online:
        return true;
    }
    return false;
}

} // namespace orlune
