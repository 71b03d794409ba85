#pragma once

#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// One shape of the OpenAI-compatible body: which token key, and a reasoning effort or none.
// A value.
struct OpenAIRequestVariant {
    bool usesMaxCompletionTokens = false;
    std::optional<std::string> reasoningEffort;

    // The shapes to try, in order, never empty. OpenAI reasoning models: max_completion_tokens
    // with their effort, then without it, then max_tokens; other OpenAI models: max_tokens, then
    // max_completion_tokens; every other provider: max_tokens only.
    static std::vector<OpenAIRequestVariant>
    variants(const PolishingAPIConfiguration& configuration);

    // The families gpt-5, o1, o3 and o4, alone or followed by "-" or "." (o3-mini, gpt-5.1; not
    // gpt-50 or o10), in any letter case.
    static bool isReasoningModel(std::string_view model);
    // "none" for gpt-5.*, "minimal" for other gpt-5 names, "low" for the rest.
    static std::string effortFor(std::string_view model);

    bool operator==(const OpenAIRequestVariant&) const = default;
};

} // namespace orlune
