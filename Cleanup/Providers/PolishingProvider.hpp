#pragma once

#include "Core/Base/RawEnum.hpp"
#include "Core/Records/PolishEngine.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// The chat-completion services online polishing can use, in picker order. Raw values are the
// case names; the order matches the provider cases of PolishEngine. Everything fixed per
// service lives in the functions below. Pure; any thread.
enum class PolishingProvider {
    azureOpenAI,
    openAI,
    gemini,
    anthropic,
    openRouter,
    zAI,
    qwen,
    ollama,
    llamaCPP,
    custom,
};

template <>
struct EnumTable<PolishingProvider> {
    using E = PolishingProvider;
    static constexpr std::array cases{
        std::pair{E::azureOpenAI, std::string_view("azureOpenAI")},
        std::pair{E::openAI, std::string_view("openAI")},
        std::pair{E::gemini, std::string_view("gemini")},
        std::pair{E::anthropic, std::string_view("anthropic")},
        std::pair{E::openRouter, std::string_view("openRouter")},
        std::pair{E::zAI, std::string_view("zAI")},
        std::pair{E::qwen, std::string_view("qwen")},
        std::pair{E::ollama, std::string_view("ollama")},
        std::pair{E::llamaCPP, std::string_view("llamaCPP")},
        std::pair{E::custom, std::string_view("custom")},
    };
};

// The engine recorded on a text this provider polished (the PolishEngine case of the same name).
PolishEngine polishEngine(PolishingProvider provider);

// The user-facing name ("Azure OpenAI", "OpenAI", …, "Z.ai", "llama.cpp", "Custom"): the name
// of the provider's PolishEngine.
std::string_view displayName(PolishingProvider provider);

// The endpoint used when a configuration leaves its endpoint empty; empty for azureOpenAI, qwen
// and custom, which need the user's own.
std::string_view defaultEndpoint(PolishingProvider provider);

// The suggested model name (for azureOpenAI, a deployment name).
std::string_view defaultModel(PolishingProvider provider);

// The request time-out in seconds of a configuration made without one.
double defaultTimeoutSeconds(PolishingProvider provider);

// The seven hosted services need a key; the three servers of the user's own do not.
bool requiresAPIKey(PolishingProvider provider);

// ollama, llamaCPP and custom: a server of the user's own, which alone may use plain http (to a
// local-network host). The exact complement of requiresAPIKey.
bool isServer(PolishingProvider provider);

} // namespace orlune

template <>
struct std::hash<orlune::PolishingProvider> {
    std::size_t operator()(orlune::PolishingProvider p) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(p));
    }
};
