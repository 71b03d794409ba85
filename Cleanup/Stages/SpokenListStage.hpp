#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Rules/SpokenListFormatter.hpp"

#include <string>

namespace orlune {

// Lays out a clearly spoken list as bullet lines. Deterministic; never fails; safe to share between
// concurrent refinements.
class SpokenListStage final : public RefinementStage {
public:
    explicit SpokenListStage(SpokenListFormatter formatter, std::string name = "list");

    // "list" unless given otherwise.
    std::string name() const override { return name_; }
    Task<std::string> apply(std::string text, StylePreset style) override;

    const SpokenListFormatter& formatter() const { return formatter_; }

private:
    std::string name_;
    SpokenListFormatter formatter_;
};

} // namespace orlune
