/*
 * Chooses which OpenAI-compatible request shapes to try for a configuration, and in what order.
 * The provider is looked at first; only for OpenAI does the model name matter, through
 * isReasoningModel and then effortFor.
 */
#include "Cleanup/ChatCompletions/OpenAIRequestVariant.hpp"

#include "Core/Text/CaseMapping.hpp"

#include <array>

namespace orlune {

std::vector<OpenAIRequestVariant>
OpenAIRequestVariant::variants(const PolishingAPIConfiguration& configuration) {
    if (configuration.provider != PolishingProvider::openAI) {
        return {OpenAIRequestVariant{false, std::nullopt}};
    }
    if (isReasoningModel(configuration.model)) {
        return {OpenAIRequestVariant{true, effortFor(configuration.model)},
                OpenAIRequestVariant{true, std::nullopt},
                OpenAIRequestVariant{false, std::nullopt}};
    }
    return {OpenAIRequestVariant{false, std::nullopt}, OpenAIRequestVariant{true, std::nullopt}};
}

bool OpenAIRequestVariant::isReasoningModel(std::string_view model) {
    const std::string name = text::lowercased(model);
    for (const std::string_view family :
         std::array<std::string_view, 4>{"gpt-5", "o1", "o3", "o4"}) {
        if (name == family) {
            return true;
        }
        // The size test comes first so that name[family.size()] is a character of the name:
        // "o3-mini" passes on '-', while "o10" fails on '0'.
        if (name.size() > family.size() && name.starts_with(family) &&
            (name[family.size()] == '-' || name[family.size()] == '.')) {
            return true;
        }
    }
    return false;
}

std::string OpenAIRequestVariant::effortFor(std::string_view model) {
    const std::string name = text::lowercased(model);
    // Must precede the shorter prefix, which "gpt-5.1" also matches: "gpt-5.1" gives "none",
    // "gpt-5-mini" gives "minimal" and "o3-mini" gives "low".
    if (name.starts_with("gpt-5.")) {
        return "none";
    }
    if (name.starts_with("gpt-5")) {
        return "minimal";
    }
    return "low";
}

} // namespace orlune
