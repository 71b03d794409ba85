/*
 * Hands the text to its formatter within the apply call and returns the outcome as a ready task,
 * regardless of style.
 */
#include "Cleanup/Stages/SpokenListStage.hpp"

#include "Cleanup/Stages/ReadyText.hpp"

namespace orlune {

SpokenListStage::SpokenListStage(SpokenListFormatter formatter, std::string name)
    : name_(std::move(name))
    , formatter_(std::move(formatter)) {}

Task<std::string> SpokenListStage::apply(std::string text, StylePreset style) {
    (void)style;
    return readyText(formatter_.format(text));
}

} // namespace orlune
