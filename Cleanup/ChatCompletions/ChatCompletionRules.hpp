#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orlune {

// Rules every chat-completion client shares. Pure; any thread; nothing throws.
struct ChatCompletionRules {
    ChatCompletionRules() = delete;

    // The largest budget any request asks for.
    static constexpr int maximumCompletionTokens = 4096;

    // The "max_tokens" / "max_completion_tokens" of a request: min(4096, max(floor, 128 + 2 ×
    // max(1, characters of `user` ÷ 3))).
    static int completionTokenBudget(std::string_view user, int floor);

    // "stop", "end_turn" and "stop_sequence": a model that stopped for any other reason (a length
    // limit, a filter, a tool call) did not finish a usable answer.
    static constexpr std::array<std::string_view, 3> acceptedFinishReasons{"stop", "end_turn",
                                                                           "stop_sequence"};
    // Absent, or one of acceptedFinishReasons in any letter case.
    static bool isAcceptedFinishReason(const std::optional<std::string>& reason);

    // Status exactly 400 with a JSON object body whose "error"."code" is the text
    // "unsupported_parameter" or "unsupported_value": the service refuses this request shape, so
    // the next one may be tried.
    static bool isUnsupportedRequestRejection(int status, std::span<const std::uint8_t> body);
};

} // namespace orlune
