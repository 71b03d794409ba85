#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// The engine that produced a dictation's raw text. Stored by raw value; the order is the stored
// index order and never changes.
enum class TranscriptionEngine {
    appleSpeechAnalyzer,
    nemotron,
    parakeet,
    moonshine,
    whisperKit,
    fake,
    onlineAPI,
};

template <>
struct EnumTable<TranscriptionEngine> {
    using E = TranscriptionEngine;
    static constexpr std::array cases{
        std::pair{E::appleSpeechAnalyzer, std::string_view("appleSpeechAnalyzer")},
        std::pair{E::nemotron, std::string_view("nemotron")},
        std::pair{E::parakeet, std::string_view("parakeet")},
        std::pair{E::moonshine, std::string_view("moonshine")},
        std::pair{E::whisperKit, std::string_view("whisperKit")},
        std::pair{E::fake, std::string_view("fake")},
        std::pair{E::onlineAPI, std::string_view("onlineAPI")},
    };
};

} // namespace orlune

// Hashes the raw value text, consistently with equality.
template <>
struct std::hash<orlune::TranscriptionEngine> {
    std::size_t operator()(orlune::TranscriptionEngine e) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(e));
    }
};
