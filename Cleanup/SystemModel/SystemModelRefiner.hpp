#pragma once

#include "Cleanup/Prompts/CleanupPromptBuilder.hpp"
#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Cleanup/SystemModel/SystemLanguageModel.hpp"
#include "Core/Base/Duration.hpp"

#include <functional>
#include <memory>

namespace orlune {

// The generative cleanup stage on the system language model. It asks for a structured
// {text, changedFromInput} answer, bounds its length by the rewrite token budget and its time
// by `timeout`, and reports failures as PolishExecutionError. Immutable; concurrent calls each
// open their own session.
class SystemModelRefiner final : public RefinementStage {
public:
    // The guide descriptions of the structured answer's two fields.
    static constexpr std::string_view textGuide =
        "The cleaned dictation text: original meaning and wording preserved, spoken "
        "self-corrections resolved to the speaker's intended final phrasing";
    static constexpr std::string_view changedFromInputGuide =
        "true if you changed the wording, spelling, grammar, or punctuation; false if the input "
        "was already correct and you returned it verbatim";
    // The message of PolishExecutionError::unavailable.
    static constexpr std::string_view unavailableMessage =
        "The system language model is not available.";

    // `isAvailable` must be callable from any thread; `model` opens the sessions.
    SystemModelRefiner(CleanupPromptBuilder builder, int maxOutputTokens, Duration timeout,
                       std::function<bool()> isAvailable,
                       std::shared_ptr<const SystemLanguageModel> model);

    // "llm".
    std::string name() const override { return "llm"; }
    // appleIntelligence, the system language model's engine.
    std::optional<PolishEngine> polishEngine() const override { return polishEngine_; }
    // A blank text comes back unchanged without asking the model. Throws PolishExecutionError
    // (unavailable, failed, timedOut) or Cancelled when the caller is cancelled.
    Task<std::string> apply(std::string text, StylePreset style) override;

    const CleanupPromptBuilder& builder() const { return builder_; }
    int maxOutputTokens() const { return maxOutputTokens_; }
    Duration timeout() const { return timeout_; }

    // Whether the model is available and supports the current locale (asked only when
    // available). Any thread.
    static bool systemModelAvailable(const SystemLanguageModel& model);

private:
    std::optional<PolishEngine> polishEngine_ = PolishEngine::appleIntelligence;
    CleanupPromptBuilder builder_;
    int maxOutputTokens_;
    Duration timeout_;
    std::function<bool()> isAvailable_;
    std::shared_ptr<const SystemLanguageModel> model_;
};

} // namespace orlune
