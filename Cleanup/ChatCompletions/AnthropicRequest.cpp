/*
 * Turns a prompt into the JSON tree of an Anthropic messages request. Conversion nests: the
 * request asks each message for its JSON, and each message asks its blocks, so a field is written
 * only by the type that holds it.
 */
#include "Cleanup/ChatCompletions/AnthropicRequest.hpp"

namespace orlune {

Json AnthropicRequestContent::toJson() const {
    Json json = Json::object();
    json["type"] = type;
    json["text"] = text;
    return json;
}

Json AnthropicRequestMessage::toJson() const {
    Json blocks = Json::array();
    for (const auto& block : content) {
        blocks.push_back(block.toJson());
    }
    Json json = Json::object();
    json["role"] = role;
    json["content"] = std::move(blocks);
    return json;
}

AnthropicRequest AnthropicRequest::singleTurn(std::string model, std::string system,
                                              std::string user, int maxTokens) {
    // The system text stays out of the message list and goes to its own top-level field. The
    // strings can be moved because the parameters are this function's own copies.
    AnthropicRequestMessage message{"user", {AnthropicRequestContent{"text", std::move(user)}}};
    return AnthropicRequest{std::move(model), std::move(system), {std::move(message)}, maxTokens};
}

Json AnthropicRequest::toJson() const {
    Json list = Json::array();
    for (const auto& message : messages) {
        list.push_back(message.toJson());
    }
    Json json = Json::object();
    json["model"] = model;
    json["system"] = system;
    json["messages"] = std::move(list);
    json["max_tokens"] = maxTokens;
    return json;
}

} // namespace orlune
