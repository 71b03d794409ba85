/*
 * Writes the request body as a new JSON object on each call, with the system message ahead of the
 * user message.
 */
#include "Cleanup/ChatCompletions/PolishingAPIRequest.hpp"

namespace orlune {

Json OpenAIRequestMessage::toJson() const {
    Json json = Json::object();
    json["role"] = role;
    json["content"] = content;
    return json;
}

Json PolishingAPIRequest::toJson() const {
    Json json = Json::object();
    json["model"] = model;
    json["messages"] = Json::array({OpenAIRequestMessage{"system", system}.toJson(),
                                    OpenAIRequestMessage{"user", user}.toJson()});
    json[usesMaxCompletionTokens ? "max_completion_tokens" : "max_tokens"] = maxOutputTokens;
    // Without an effort the key is left out entirely; it is not written as null.
    if (reasoningEffort) {
        json["reasoning_effort"] = *reasoningEffort;
    }
    return json;
}

} // namespace orlune
