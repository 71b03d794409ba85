#pragma once

#include "Core/Json/Json.hpp"
#include "Core/Styles/StylePreset.hpp"

#include <map>
#include <string>
#include <vector>

namespace orlune {

// The user's changes to the styles, and nothing else: their own styles and instruction overrides
// for any style. Built-in presets stay defined in code; resolvedStyles applies the changes on top.
// Stored as JSON under the settings key "orlune.style.customization".
struct StyleCustomization {
    // The user's own styles, in the order they were added.
    std::vector<StylePreset> customStyles;
    // Style id -> the instruction to use instead of that style's own; "" means no instruction.
    std::map<std::string, std::string> instructionOverrides;

    // No custom styles and no overrides.
    static StyleCustomization empty() { return {}; }

    // `presets` followed by the custom styles, each with its override applied (an empty
    // override clears the instruction; any other text replaces it unchanged). Ids and names are
    // never changed; overrides for unknown ids have no effect. Pure.
    std::vector<StylePreset> resolvedStyles(const std::vector<StylePreset>& presets) const;

    bool operator==(const StyleCustomization&) const = default;

    // {"customStyles": [...], "instructionOverrides": {...}}; both keys always written.
    Json toJson() const;
    // Both keys required; other members ignored.
    static StyleCustomization fromJson(const Json& json);
};

} // namespace orlune
