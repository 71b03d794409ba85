#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Rules/SpokenEntityFormatter.hpp"

#include <string>

namespace orlune {

// Writes spoken numbers, money, times, dates and addresses as figures. Deterministic; never fails;
// safe to share between concurrent refinements.
class SpokenEntityStage final : public RefinementStage {
public:
    explicit SpokenEntityStage(SpokenEntityFormatter formatter, std::string name = "entities");

    // "entities" unless given otherwise.
    std::string name() const override { return name_; }
    Task<std::string> apply(std::string text, StylePreset style) override;

    const SpokenEntityFormatter& formatter() const { return formatter_; }

private:
    std::string name_;
    SpokenEntityFormatter formatter_;
};

} // namespace orlune
