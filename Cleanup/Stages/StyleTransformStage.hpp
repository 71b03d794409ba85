#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Cleanup/Stages/StyleTransform.hpp"

#include <string>

namespace orlune {

// Applies the rule-based part of the style preset. Deterministic; never fails; safe to share
// between concurrent refinements.
class StyleTransformStage final : public RefinementStage {
public:
    explicit StyleTransformStage(StyleTransform transform, std::string name = "style");

    // "style" unless given otherwise.
    std::string name() const override { return name_; }
    Task<std::string> apply(std::string text, StylePreset style) override;

    const StyleTransform& transform() const { return transform_; }

private:
    std::string name_;
    StyleTransform transform_;
};

} // namespace orlune
