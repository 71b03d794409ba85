/*
 * Decides three things for the chat clients: how many tokens to ask for, whether a stop reason
 * counts as finished, and whether an error means the request shape was refused. The functions keep
 * no state between calls.
 */
#include "Cleanup/ChatCompletions/ChatCompletionRules.hpp"

#include "Cleanup/Providers/ProviderJson.hpp"
#include "Cleanup/RewriteModels/RewriteTokenBudget.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Graphemes.hpp"

#include <algorithm>

namespace orlune {

// Length is counted in graphemes, not bytes. By the header's formula 300 of them give 128 + 2 ×
// 100 = 328, so a floor of 512 wins and the result is 512.
int ChatCompletionRules::completionTokenBudget(std::string_view user, int floor) {
    return RewriteTokenBudget::cap(text::graphemeCount(user), floor, maximumCompletionTokens);
}

bool ChatCompletionRules::isAcceptedFinishReason(const std::optional<std::string>& reason) {
    if (!reason) {
        return true;
    }
    const std::string lowered = text::lowercased(*reason);
    return std::find(acceptedFinishReasons.begin(), acceptedFinishReasons.end(), lowered) !=
           acceptedFinishReasons.end();
}

bool ChatCompletionRules::isUnsupportedRequestRejection(int status,
                                                        std::span<const std::uint8_t> body) {
    if (status != 400) {
        return false;
    }
    const auto json = parsedJsonAnswer(body);
    // The type is checked at each level before reading deeper, so an array body, or an "error"
    // that is a plain string, gives false.
    if (!json || !json->is_object()) {
        return false;
    }
    const auto error = json->find("error");
    if (error == json->end() || !error->is_object()) {
        return false;
    }
    const auto code = error->find("code");
    if (code == error->end() || !code->is_string()) {
        return false;
    }
    const auto& text = code->get_ref<const std::string&>();
    return text == "unsupported_parameter" || text == "unsupported_value";
}

} // namespace orlune
