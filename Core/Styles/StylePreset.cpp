#include "Core/Styles/StylePreset.hpp"

#include "Core/Json/JsonObject.hpp"

namespace orlune {

StylePreset::StylePreset(std::string id, std::string name, std::optional<std::string> instruction)
    : id_(std::move(id))
    , name_(std::move(name))
    , instruction_(std::move(instruction)) {}

const StylePreset& StylePreset::standard() {
    static const StylePreset preset("standard", "Standard", std::nullopt);
    return preset;
}

const StylePreset& StylePreset::crisp() {
    static const StylePreset preset(
        "crisp", "Crisp",
        "Rewrite concisely. Remove redundancy. Keep the original meaning and key facts.");
    return preset;
}

const StylePreset& StylePreset::friendly() {
    static const StylePreset preset(
        "friendly", "Friendly", "Rewrite in a warm, conversational tone while preserving meaning.");
    return preset;
}

const StylePreset& StylePreset::formal() {
    static const StylePreset preset(
        "formal", "Formal",
        "Rewrite in a professional, polished tone. No slang. Preserve meaning.");
    return preset;
}

const StylePreset& StylePreset::bullets() {
    static const StylePreset preset(
        "bullets", "Bullets", "Convert into clear, parallel bullet points. Preserve all facts.");
    return preset;
}

const std::vector<StylePreset>& StylePreset::builtIns() {
    static const std::vector<StylePreset> presets{standard(), crisp(), friendly(), formal(),
                                                  bullets()};
    return presets;
}

Json StylePreset::toJson() const {
    return JsonObjectWriter()
        .put("id", id_)
        .put("name", name_)
        .put("instruction", instruction_)
        .take();
}

StylePreset StylePreset::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return StylePreset(reader.required<std::string>("id"), reader.required<std::string>("name"),
                       reader.optional<std::string>("instruction"));
}

} // namespace orlune

std::size_t
std::hash<orlune::StylePreset>::operator()(const orlune::StylePreset& preset) const noexcept {
    const std::hash<std::string> text;
    std::size_t h = text(preset.id());
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(text(preset.name()));
    if (const auto& instruction = preset.instruction()) {
        mix(1);
        mix(text(*instruction));
    } else {
        mix(0);
    }
    return h;
}
