#pragma once

#include "Core/Base/RawEnum.hpp"
#include "Core/Transcription/OnlineTranscriptionCapabilities.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// The kind of online speech-to-text service. Stored and encoded by raw value.
enum class OnlineTranscriptionProvider {
    azureMAI,
    openAICompatible,
};

template <>
struct EnumTable<OnlineTranscriptionProvider> {
    using E = OnlineTranscriptionProvider;
    static constexpr std::array cases{
        std::pair{E::azureMAI, std::string_view("azureMAI")},
        std::pair{E::openAICompatible, std::string_view("openAICompatible")},
    };
};

// "MAI Transcribe 2 (Azure preview)" or "OpenAI-compatible API".
std::string_view displayName(OnlineTranscriptionProvider provider);
// The model or deployment sent when none is configured.
std::string_view defaultDeployment(OnlineTranscriptionProvider provider);
// "2025-10-15" for Azure MAI, empty for the OpenAI-compatible API.
std::string_view defaultAPIVersion(OnlineTranscriptionProvider provider);
// The OpenAI public API base URL for the OpenAI-compatible API, empty for Azure MAI.
std::string_view defaultEndpoint(OnlineTranscriptionProvider provider);
// The per-request limits of the service.
OnlineTranscriptionCapabilities capabilities(OnlineTranscriptionProvider provider);

} // namespace orlune

// Hashes the raw value text, consistently with equality.
template <>
struct std::hash<orlune::OnlineTranscriptionProvider> {
    std::size_t operator()(orlune::OnlineTranscriptionProvider p) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(p));
    }
};
