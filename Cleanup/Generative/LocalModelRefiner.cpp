/*
 * Builds the local model's instructions and prompt for a text and lets racedPolish run the
 * generator against the time-out.
 */
#include "Cleanup/Generative/LocalModelRefiner.hpp"

#include "Cleanup/Generative/RacedPolish.hpp"
#include "Cleanup/Rewrite/PolishExecutionError.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

LocalModelRefiner::LocalModelRefiner(std::shared_ptr<RewriteGenerating> generator,
                                     CleanupPromptBuilder builder, Duration timeout)
    : generator_(std::move(generator))
    , builder_(std::move(builder))
    , timeout_(timeout) {}

Task<std::string> LocalModelRefiner::apply(std::string text, StylePreset style) {
    if (text::isBlank(text)) {
        return unchangedText(std::move(text));
    }
    // Built in its own statement because the text is moved in the call below, and the order in
    // which arguments are evaluated is not fixed.
    std::string user = builder_.localModelPrompt(text);
    // Hands over the three PolishExecutionError members, so that the shared race reports failures
    // in this stage's error type.
    return racedPolish(generator_, builder_.localModelInstructions(style), std::move(user),
                       std::move(text), timeout_,
                       RacedPolishErrors<PolishExecutionError>{&PolishExecutionError::emptyResponse,
                                                               &PolishExecutionError::failed,
                                                               &PolishExecutionError::timedOut});
}

} // namespace orlune
