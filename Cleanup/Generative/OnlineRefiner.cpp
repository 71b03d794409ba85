#include "Cleanup/Generative/OnlineRefiner.hpp"

#include "Cleanup/Generative/OnlinePolishError.hpp"
#include "Cleanup/Generative/RacedPolish.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

OnlineRefiner::OnlineRefiner(std::shared_ptr<RewriteGenerating> generator,
                             CleanupPromptBuilder builder, Duration timeout, PolishEngine engine)
    : polishEngine_(engine)
    , generator_(std::move(generator))
    , builder_(std::move(builder))
    , timeout_(timeout) {}

Task<std::string> OnlineRefiner::apply(std::string text, StylePreset style) {
    if (text::isBlank(text)) {
        return unchangedText(std::move(text));
    }
    std::string user = builder_.prompt(text);
    return racedPolish(generator_, builder_.onlineInstructions(style), std::move(user),
                       std::move(text), timeout_,
                       RacedPolishErrors<OnlinePolishError>{&OnlinePolishError::emptyResponse,
                                                            &OnlinePolishError::requestFailed,
                                                            &OnlinePolishError::timedOut});
}

} // namespace orlune
