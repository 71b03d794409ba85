#include "Cleanup/Generative/LocalModelRefiner.hpp"

#include "Cleanup/Rewrite/PolishExecutionError.hpp"
#include "Cleanup/Timing/TimeoutRace.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

namespace {

Task<std::string> polish(std::shared_ptr<RewriteGenerating> generator, std::string system,
                         std::string user, std::string text, Duration timeout) {
    using Kind = TimeoutRace::Outcome<std::string>::Kind;
    TimeoutRace::Outcome<std::string> outcome = co_await TimeoutRace::firstOutcome(
        timeout,
        generateWith(std::move(generator), std::move(system), std::move(user), std::move(text)));
    switch (outcome.kind()) {
    case Kind::value: {
        std::string answer = text::trimmed(*outcome.value());
        if (answer.empty()) {
            throw PolishExecutionError::emptyResponse();
        }
        co_return answer;
    }
    case Kind::failure:
        throw PolishExecutionError::failed(outcome.failureMessage());
    case Kind::timedOut:
        throw PolishExecutionError::timedOut();
    case Kind::cancelled:
        break;
    }
    throw Cancelled();
}

Task<std::string> unchanged(std::string text) {
    co_return text;
}

} // namespace

LocalModelRefiner::LocalModelRefiner(std::shared_ptr<RewriteGenerating> generator,
                                     CleanupPromptBuilder builder, Duration timeout)
    : generator_(std::move(generator))
    , builder_(std::move(builder))
    , timeout_(timeout) {}

Task<std::string> LocalModelRefiner::apply(std::string text, StylePreset style) {
    if (text::isBlank(text)) {
        return unchanged(std::move(text));
    }
    std::string user = builder_.mlxPrompt(text);
    return polish(generator_, builder_.mlxInstructions(style), std::move(user), std::move(text),
                  timeout_);
}

} // namespace orlune
