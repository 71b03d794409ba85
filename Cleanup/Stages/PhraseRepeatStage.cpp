/*
 * Collapses repeats during the call to apply itself, so the returned task only carries the
 * finished text; the style has no effect.
 */
#include "Cleanup/Stages/PhraseRepeatStage.hpp"

#include "Cleanup/Stages/ReadyText.hpp"

namespace orlune {

PhraseRepeatStage::PhraseRepeatStage(RepeatedPhraseCollapser collapser, std::string name)
    : name_(std::move(name))
    , collapser_(std::move(collapser)) {}

Task<std::string> PhraseRepeatStage::apply(std::string text, StylePreset style) {
    (void)style;
    return readyText(collapser_.collapse(text));
}

} // namespace orlune
