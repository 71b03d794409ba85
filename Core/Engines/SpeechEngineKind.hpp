#pragma once

#include "Core/Base/RawEnum.hpp"
#include "Core/Records/TranscriptionEngine.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orlune {

// The user's choice of speech engine. Stored by raw value; the raw values never change.
// `appleSpeechAnalyzer` is the system speech engine (PocketSphinx on this platform).
enum class SpeechEngineKind { nemotron, parakeet, moonshine, appleSpeechAnalyzer, online };

template <>
struct EnumTable<SpeechEngineKind> {
    using E = SpeechEngineKind;
    static constexpr std::array cases{
        std::pair{E::nemotron, std::string_view("nemotron")},
        std::pair{E::parakeet, std::string_view("parakeet")},
        std::pair{E::moonshine, std::string_view("moonshine")},
        std::pair{E::appleSpeechAnalyzer, std::string_view("appleSpeechAnalyzer")},
        std::pair{E::online, std::string_view("online")},
    };
};

// The engine's name as shown to the user.
std::string_view displayName(SpeechEngineKind kind);
// Bytes the engine's model download takes; absent for engines that download nothing.
std::optional<std::int64_t> downloadBytes(SpeechEngineKind kind);
// downloadBytes as a file-size text ("269.1 MB"); absent when there is nothing to download.
std::optional<std::string> downloadSizeText(SpeechEngineKind kind);
// The line shown under the engine's name.
std::string subtitle(SpeechEngineKind kind);
// What a dictation made with this engine records as its engine.
TranscriptionEngine transcriptionEngine(SpeechEngineKind kind);
// Whether the engine accepts the recognition locale: the two streaming engines take identifiers
// beginning with "en" (any case), Moonshine takes locales whose language is "en", the others
// take every identifier.
bool supports(SpeechEngineKind kind, std::string_view localeIdentifier);

} // namespace orlune

// Hashes the raw value text, consistently with equality.
template <>
struct std::hash<orlune::SpeechEngineKind> {
    std::size_t operator()(orlune::SpeechEngineKind kind) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(kind));
    }
};
