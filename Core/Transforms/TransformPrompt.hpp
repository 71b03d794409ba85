#pragma once

#include "Core/Transforms/DiagramStyle.hpp"
#include "Core/Transforms/TextTransform.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The texts sent to a model for a reshape. The wording is the feature's behaviour and is kept
// exactly; all functions are pure.
struct TransformPrompt {
    // The most user-perceived characters of source text an image prompt carries.
    static constexpr std::size_t maxImageTextLength = 2000;

    // The system prompt: four fixed lines around the transform's instruction, and a fifth line
    // listing `terms` (unchanged, in order) when there are any. Lines are joined with "\n".
    static std::string systemPrompt(const TextTransform& transform,
                                    const std::vector<std::string>& terms);
    // The text between "<text>" and "</text>" lines. The text is not escaped: the system prompt
    // tells the model to treat it as data.
    static std::string userMessage(std::string_view text);
    // The style's description, a blank line, "Content to visualize:" and the trimmed text cut to
    // maxImageTextLength characters.
    static std::string imagePrompt(DiagramStyle style, std::string_view text);
    // The transform's one-line instruction.
    static std::string instruction(const TextTransform& transform);
};

} // namespace orlune
