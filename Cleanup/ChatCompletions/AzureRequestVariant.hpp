#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// One request shape of an Azure OpenAI deployment. A value.
struct AzureRequestVariant {
    bool usesMaxCompletionTokens = false;
    std::optional<std::string> reasoningEffort;
    std::optional<double> temperature;

    // Tried in this order, each after the deployment refused the one before as unsupported:
    // max_completion_tokens with reasoning_effort "minimal"; max_completion_tokens alone;
    // max_tokens with temperature 0.2.
    static const std::array<AzureRequestVariant, 3>& fallbackOrder();

    // {"messages": [system, user], "response_format": {"type": "json_object"}, the token key,
    // then "temperature" and "reasoning_effort" when the variant has them}. No "model": the
    // deployment in the URL chooses it.
    std::vector<std::uint8_t> body(std::string_view system, std::string_view user,
                                   int tokenBudget) const;

    bool operator==(const AzureRequestVariant&) const = default;
};

} // namespace orlune
