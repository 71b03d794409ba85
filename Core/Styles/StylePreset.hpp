#pragma once

#include "Core/Json/Json.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// A named polishing style: the instruction the generative cleanup stage hands a language model.
// The id is fixed once the preset is made; name and instruction may change. A plain value.
class StylePreset {
public:
    // Custom styles use this prefix followed by a fresh UUID in upper-case canonical text.
    static constexpr std::string_view customIDPrefix = "custom.";

    StylePreset(std::string id, std::string name, std::optional<std::string> instruction);

    // The built-in presets; their ids are part of the contract with the cleanup stages.
    static const StylePreset& standard();
    static const StylePreset& crisp();
    static const StylePreset& friendly();
    static const StylePreset& formal();
    static const StylePreset& bullets();
    // standard, crisp, friendly, formal, bullets: the order in which styles are offered.
    static const std::vector<StylePreset>& builtIns();

    // The stable key; never changes after construction.
    const std::string& id() const { return id_; }
    // The name shown to the user.
    const std::string& name() const { return name_; }
    // The rewrite instruction; absent means the style asks for no restyling.
    const std::optional<std::string>& instruction() const { return instruction_; }

    void setName(std::string name) { name_ = std::move(name); }
    void setInstruction(std::optional<std::string> instruction) {
        instruction_ = std::move(instruction);
    }

    bool operator==(const StylePreset&) const = default;

    // {"id", "name", "instruction"}; the instruction key is left out when absent.
    Json toJson() const;
    // Requires "id" and "name"; a missing or null "instruction" reads as absent.
    static StylePreset fromJson(const Json& json);

private:
    std::string id_;
    std::string name_;
    std::optional<std::string> instruction_;
};

} // namespace orlune

template <>
struct std::hash<orlune::StylePreset> {
    // Feeds id, name, then a presence marker and the instruction.
    std::size_t operator()(const orlune::StylePreset& preset) const noexcept;
};
