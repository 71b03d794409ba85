/*
 * Splits each line at its spaces, rejoins the pieces with single spaces and trims the whole text
 * last. apply is a thin wrapper around the static normalized, which can be called without a stage.
 */
#include "Cleanup/Stages/WhitespaceStage.hpp"

#include "Cleanup/Stages/ReadyText.hpp"
#include "Core/Rules/RuleText.hpp"
#include "Core/Text/Lines.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

WhitespaceStage::WhitespaceStage(std::string name)
    : name_(std::move(name)) {}

Task<std::string> WhitespaceStage::apply(std::string text, StylePreset style) {
    (void)style;
    return readyText(normalized(text));
}

std::string WhitespaceStage::normalized(std::string_view text) {
    return text::trimmed(RuleText::mapLines(text, [](std::string_view line) {
        return RuleText::joined(RuleText::splitAtSpaces(line), " ");
    }));
}

} // namespace orlune
