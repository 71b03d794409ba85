#include "OrluneFeatures/HUD/HUDRewriteInstruction.hpp"

#include "Core/Text/Graphemes.hpp"
#include "Core/Transforms/TextTransform.hpp"

namespace orlune {

std::string HUDRewriteInstruction::limited(std::string_view text) {
    if (text::graphemeCount(text) <= kMaximumLength) {
        return std::string(text);
    }
    return text::prefixGraphemes(text, kMaximumLength);
}

bool HUDRewriteInstruction::isSendable(const std::string& text) {
    return TextTransform::custom(text).isValid();
}

} // namespace orlune
