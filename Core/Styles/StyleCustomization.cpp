#include "Core/Styles/StyleCustomization.hpp"

#include "Core/Json/JsonObject.hpp"

namespace orlune {

std::vector<StylePreset>
StyleCustomization::resolvedStyles(const std::vector<StylePreset>& presets) const {
    std::vector<StylePreset> styles = presets;
    styles.insert(styles.end(), customStyles.begin(), customStyles.end());
    if (instructionOverrides.empty()) {
        return styles;
    }
    for (auto& style : styles) {
        const auto it = instructionOverrides.find(style.id());
        if (it == instructionOverrides.end()) {
            continue;
        }
        if (it->second.empty()) {
            style.setInstruction(std::nullopt);
        } else {
            style.setInstruction(it->second);
        }
    }
    return styles;
}

Json StyleCustomization::toJson() const {
    return JsonObjectWriter()
        .put("customStyles", customStyles)
        .put("instructionOverrides", instructionOverrides)
        .take();
}

StyleCustomization StyleCustomization::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return StyleCustomization{
        reader.required<std::vector<StylePreset>>("customStyles"),
        reader.required<std::map<std::string, std::string>>("instructionOverrides")};
}

} // namespace orlune
