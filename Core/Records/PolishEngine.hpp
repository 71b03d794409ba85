#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// The engine that polished a text. Raw values are the case names. Cases 2 to 11 follow the
// online polishing providers in order; 0 is the system language model, 1 the local rewrite
// model.
enum class PolishEngine {
    appleIntelligence,
    onDeviceModel,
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
struct EnumTable<PolishEngine> {
    using E = PolishEngine;
    static constexpr std::array cases{
        std::pair{E::appleIntelligence, std::string_view("appleIntelligence")},
        std::pair{E::onDeviceModel, std::string_view("onDeviceModel")},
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

// The user-facing name: "System language model", "On-device AI", "Azure OpenAI", …, "Z.ai",
// "llama.cpp", "Custom".
std::string_view displayName(PolishEngine engine);

} // namespace orlune

template <>
struct std::hash<orlune::PolishEngine> {
    std::size_t operator()(orlune::PolishEngine e) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(e));
    }
};
