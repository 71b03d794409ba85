#pragma once

#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/HTTPTransport.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace orlune {

// Checks that a polishing configuration really polishes: one small structured rewrite through
// the polishing generator, accepted only when the model answers exactly "Connection OK.". Costs
// the user one provider call.
struct PolishingAPIConnectionTest {
    PolishingAPIConnectionTest() = delete;

    // The system text (two lines), the user text and the fallback of the test request.
    static constexpr std::string_view system =
        "Reply with ONLY a JSON object of the exact shape {\"text\": string, \"changed\": "
        "boolean}.\nSet \"text\" to \"Connection OK.\" and \"changed\" to true.";
    static constexpr std::string_view user = "Connection test.";
    static constexpr std::string_view rawFallback = "Connection fallback.";
    // The one accepted answer.
    static constexpr std::string_view expectedAnswer = "Connection OK.";

    // `success`, or `failed` with the text to show.
    class Result {
    public:
        static Result success() { return Result(true, {}); }
        static Result failed(std::string message) { return Result(false, std::move(message)); }

        bool isSuccess() const { return success_; }
        // Empty for success.
        const std::string& message() const { return message_; }

        bool operator==(const Result&) const = default;

    private:
        Result(bool success, std::string message)
            : success_(success)
            , message_(std::move(message)) {}
        bool success_;
        std::string message_;
    };

    // Never throws. An invalid configuration fails with its validation message and sends
    // nothing; otherwise the generation (key trimmed, output floor 1024) races the
    // configuration's time-out held to 5...120 s: a wrong answer, the generator's error text, a
    // time-out and the caller's cancellation each become `failed` with their own text.
    static Task<Result> run(PolishingAPIConfiguration configuration, std::string apiKey,
                            std::shared_ptr<HTTPTransport> transport);
};

} // namespace orlune
