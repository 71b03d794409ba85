#include "Cleanup/Providers/PolishingProvider.hpp"

namespace orlune {

PolishEngine polishEngine(PolishingProvider provider) {
    switch (provider) {
    case PolishingProvider::azureOpenAI:
        return PolishEngine::azureOpenAI;
    case PolishingProvider::openAI:
        return PolishEngine::openAI;
    case PolishingProvider::gemini:
        return PolishEngine::gemini;
    case PolishingProvider::anthropic:
        return PolishEngine::anthropic;
    case PolishingProvider::openRouter:
        return PolishEngine::openRouter;
    case PolishingProvider::zAI:
        return PolishEngine::zAI;
    case PolishingProvider::qwen:
        return PolishEngine::qwen;
    case PolishingProvider::ollama:
        return PolishEngine::ollama;
    case PolishingProvider::llamaCPP:
        return PolishEngine::llamaCPP;
    case PolishingProvider::custom:
        break;
    }
    return PolishEngine::custom;
}

std::string_view displayName(PolishingProvider provider) {
    return displayName(polishEngine(provider));
}

std::string_view defaultEndpoint(PolishingProvider provider) {
    switch (provider) {
    case PolishingProvider::openAI:
        return "https://api.openai.com/v1";
    case PolishingProvider::gemini:
        return "https://generativelanguage.googleapis.com/v1beta/openai";
    case PolishingProvider::anthropic:
        return "https://api.anthropic.com/v1";
    case PolishingProvider::openRouter:
        return "https://openrouter.ai/api/v1";
    case PolishingProvider::zAI:
        // Z.ai's international API host.
        return "https://api.z.ai/api/paas/v4";
    case PolishingProvider::ollama:
        return "http://localhost:11434/v1";
    case PolishingProvider::llamaCPP:
        return "http://localhost:8080/v1";
    case PolishingProvider::azureOpenAI:
    case PolishingProvider::qwen:
    case PolishingProvider::custom:
        break;
    }
    return "";
}

std::string_view defaultModel(PolishingProvider provider) {
    switch (provider) {
    case PolishingProvider::azureOpenAI:
    case PolishingProvider::openAI:
        return "gpt-5";
    case PolishingProvider::gemini:
        return "gemini-2.5-pro";
    case PolishingProvider::anthropic:
        return "claude-sonnet-4-5";
    case PolishingProvider::openRouter:
        return "openai/gpt-5";
    case PolishingProvider::zAI:
        return "glm-4.6";
    case PolishingProvider::qwen:
        return "qwen-plus";
    case PolishingProvider::ollama:
        return "llama3.1";
    case PolishingProvider::llamaCPP:
        return "your-loaded-model";
    case PolishingProvider::custom:
        break;
    }
    return "your-model";
}

double defaultTimeoutSeconds(PolishingProvider provider) {
    switch (provider) {
    case PolishingProvider::azureOpenAI:
        return 8;
    case PolishingProvider::ollama:
    case PolishingProvider::llamaCPP:
    case PolishingProvider::custom:
        return 30;
    default:
        return 15;
    }
}

bool requiresAPIKey(PolishingProvider provider) {
    return !isServer(provider);
}

bool isServer(PolishingProvider provider) {
    return provider == PolishingProvider::ollama || provider == PolishingProvider::llamaCPP ||
           provider == PolishingProvider::custom;
}

} // namespace orlune
