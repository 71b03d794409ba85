/*
 * Gives each polishing engine its user-facing label, kept apart from the raw value text that
 * EnumTable holds, so a label can be reworded without touching the raw values.
 */
#include "Core/Records/PolishEngine.hpp"

namespace orlune {

std::string_view displayName(PolishEngine engine) {
    switch (engine) {
    case PolishEngine::appleIntelligence:
        return "System language model";
    case PolishEngine::onDeviceModel:
        return "On-device AI";
    case PolishEngine::azureOpenAI:
        return "Azure OpenAI";
    case PolishEngine::openAI:
        return "OpenAI";
    case PolishEngine::gemini:
        return "Gemini";
    case PolishEngine::anthropic:
        return "Anthropic";
    case PolishEngine::openRouter:
        return "OpenRouter";
    case PolishEngine::zAI:
        return "Z.ai";
    case PolishEngine::qwen:
        return "Qwen";
    case PolishEngine::ollama:
        return "Ollama";
    case PolishEngine::llamaCPP:
        return "llama.cpp";
    case PolishEngine::custom:
        return "Custom";
    }
    // Reached only by a value that matches no enumerator, which yields an empty view.
    return {};
}

} // namespace orlune
