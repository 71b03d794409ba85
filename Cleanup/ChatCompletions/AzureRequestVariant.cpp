/*
 * Holds the Azure request shapes in their fallback order and writes the JSON body for a given one.
 * Shapes differ only in the token key and the two optional fields; messages and response format
 * are common.
 */
#include "Cleanup/ChatCompletions/AzureRequestVariant.hpp"

#include "Cleanup/ChatCompletions/PolishingAPIRequest.hpp"
#include "Cleanup/Providers/ProviderJson.hpp"

namespace orlune {

const std::array<AzureRequestVariant, 3>& AzureRequestVariant::fallbackOrder() {
    static const std::array<AzureRequestVariant, 3> order{
        AzureRequestVariant{true, std::string("minimal"), std::nullopt},
        AzureRequestVariant{true, std::nullopt, std::nullopt},
        AzureRequestVariant{false, std::nullopt, 0.2},
    };
    return order;
}

std::vector<std::uint8_t> AzureRequestVariant::body(std::string_view system, std::string_view user,
                                                    int tokenBudget) const {
    Json json = Json::object();
    json["messages"] = Json::array({OpenAIRequestMessage{"system", std::string(system)}.toJson(),
                                    OpenAIRequestMessage{"user", std::string(user)}.toJson()});
    json["response_format"] = Json{{"type", "json_object"}};
    // Only one token key is written: the first two variants send max_completion_tokens, the third
    // max_tokens with the same number.
    json[usesMaxCompletionTokens ? "max_completion_tokens" : "max_tokens"] = tokenBudget;
    // An empty optional leaves its key out altogether rather than sending null, so the second
    // variant sends neither field.
    if (temperature) {
        json["temperature"] = *temperature;
    }
    if (reasoningEffort) {
        json["reasoning_effort"] = *reasoningEffort;
    }
    return jsonRequestBody(json);
}

} // namespace orlune
