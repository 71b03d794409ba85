/*
 * Resolves the text inside apply, before the task exists, and wraps the finished string with
 * readyText; the style plays no part.
 */
#include "Cleanup/Stages/SelfCorrectionStage.hpp"

#include "Cleanup/Stages/ReadyText.hpp"

namespace orlune {

SelfCorrectionStage::SelfCorrectionStage(SelfCorrectionResolver resolver, std::string name)
    : name_(std::move(name))
    , resolver_(std::move(resolver)) {}

Task<std::string> SelfCorrectionStage::apply(std::string text, StylePreset style) {
    (void)style;
    return readyText(resolver_.resolve(text));
}

} // namespace orlune
