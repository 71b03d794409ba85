/*
 * Cleans dictated text through the system model under a token budget and a deadline. apply settles
 * blank text and an unusable model itself, then starts polish, which builds the prompt and races
 * askModel against the timeout. askModel opens the session and reads the structured answer; polish
 * turns the race's outcome into text, a PolishExecutionError or Cancelled.
 */
#include "Cleanup/SystemModel/SystemModelRefiner.hpp"

#include "Cleanup/Rewrite/PolishExecutionError.hpp"
#include "Cleanup/RewriteModels/RewriteTokenBudget.hpp"
#include "Cleanup/Timing/TimeoutRace.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

namespace {

constexpr int kTokenCeiling = 4096;
constexpr double kTemperature = 0.2;

// May still be running after polish has returned on a timeout, so it owns its strings and shares
// ownership of the model.
Task<std::string> askModel(std::shared_ptr<const SystemLanguageModel> model,
                           std::string instructions, std::string prompt, std::string input,
                           SystemLanguageModel::GenerationOptions options) {
    const std::unique_ptr<SystemLanguageModel::Session> session =
        model->makeSession(std::move(instructions));
    // Named, not braced into the co_await: GCC 12 destroys a braced temporary there twice.
    SystemLanguageModel::CleanedTextGuide guide{
        std::string(SystemModelRefiner::textGuide),
        std::string(SystemModelRefiner::changedFromInputGuide)};
    const SystemLanguageModel::CleanedText answer =
        co_await session->respondCleaned(std::move(prompt), std::move(guide), options);
    // The flag decides, not the text: when it is false, the input goes back exactly as given,
    // outer whitespace included, and answer.text is not read.
    if (!answer.changedFromInput) {
        co_return input;
    }
    std::string cleaned = text::trimmed(answer.text);
    if (cleaned.empty()) {
        // The race records this throw as a failure, so polish reports it as failed, carrying this
        // error's description.
        throw PolishExecutionError::emptyResponse();
    }
    co_return cleaned;
}

Task<std::string> polish(std::shared_ptr<const SystemLanguageModel> model, std::string instructions,
                         std::string text, int budget, Duration timeout) {
    std::string prompt = CleanupPromptBuilder::prompt(text);
    const SystemLanguageModel::GenerationOptions options{kTemperature, budget};
    TimeoutRace::Outcome<std::string> outcome = co_await TimeoutRace::firstOutcome(
        timeout,
        askModel(std::move(model), std::move(instructions), std::move(prompt), text, options));
    switch (outcome.kind()) {
    case TimeoutRace::Outcome<std::string>::Kind::value:
        co_return std::move(*outcome.value());
    case TimeoutRace::Outcome<std::string>::Kind::failure:
        throw PolishExecutionError::failed(outcome.failureMessage());
    case TimeoutRace::Outcome<std::string>::Kind::timedOut:
        throw PolishExecutionError::timedOut();
    case TimeoutRace::Outcome<std::string>::Kind::cancelled:
        break;
    }
    // Only the cancelled kind gets here; it stays distinct from a PolishExecutionError.
    throw Cancelled();
}

Task<std::string> unchanged(std::string text) {
    co_return text;
}

// The co_return is never reached, but it makes this a coroutine, so the error arrives through the
// task instead of being thrown out of apply.
Task<std::string> failing(PolishExecutionError error) {
    throw error;
    co_return std::string();
}

} // namespace

SystemModelRefiner::SystemModelRefiner(CleanupPromptBuilder builder, int maxOutputTokens,
                                       Duration timeout, std::function<bool()> isAvailable,
                                       std::shared_ptr<const SystemLanguageModel> model)
    : builder_(std::move(builder))
    , maxOutputTokens_(maxOutputTokens)
    , timeout_(timeout)
    , isAvailable_(std::move(isAvailable))
    , model_(std::move(model)) {}

Task<std::string> SystemModelRefiner::apply(std::string text, StylePreset style) {
    const std::string trimmedText = text::trimmed(text);
    if (trimmedText.empty()) {
        return unchanged(std::move(text));
    }
    // The empty check comes first because calling an empty std::function throws
    // std::bad_function_call; a missing predicate or model counts as unavailable.
    if (!isAvailable_ || !isAvailable_() || !model_) {
        return failing(PolishExecutionError::unavailable(std::string(unavailableMessage)));
    }
    // Measured on the trimmed text, so outer whitespace does not raise the budget, although the
    // prompt is built from the full text.
    const int budget =
        RewriteTokenBudget::cap(text::graphemeCount(trimmedText), maxOutputTokens_, kTokenCeiling);
    return polish(model_, builder_.instructions(style), std::move(text), budget, timeout_);
}

bool SystemModelRefiner::systemModelAvailable(const SystemLanguageModel& model) {
    return model.isUsable();
}

} // namespace orlune
