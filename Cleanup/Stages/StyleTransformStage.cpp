/*
 * Runs the style rules at once inside apply and wraps the finished string with readyText, so
 * nothing is left to await.
 */
#include "Cleanup/Stages/StyleTransformStage.hpp"

#include "Cleanup/Stages/ReadyText.hpp"

namespace orlune {

StyleTransformStage::StyleTransformStage(StyleTransform transform, std::string name)
    : name_(std::move(name))
    , transform_(std::move(transform)) {}

Task<std::string> StyleTransformStage::apply(std::string text, StylePreset style) {
    return readyText(transform_.apply(text, style));
}

} // namespace orlune
