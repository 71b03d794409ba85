#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"

#include <string>
#include <string_view>

namespace orlune {

// The last rule stage: every line's spaces collapsed and trimmed, blank lines at both ends
// dropped; words and the line breaks inside the text stay. Never fails; shareable.
class WhitespaceStage final : public RefinementStage {
public:
    explicit WhitespaceStage(std::string name = "whitespace");

    // "whitespace" unless given otherwise.
    std::string name() const override { return name_; }
    // Ignores the style.
    Task<std::string> apply(std::string text, StylePreset style) override;

    // The normalised text (what apply yields).
    static std::string normalized(std::string_view text);

private:
    std::string name_;
};

} // namespace orlune
