#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Rules/DisfluencyFilter.hpp"

#include <string>

namespace orlune {

// Drops fillers and collapses stutters. Deterministic; never fails; safe to share between
// concurrent refinements.
class DisfluencyStage final : public RefinementStage {
public:
    explicit DisfluencyStage(DisfluencyFilter filter, std::string name = "disfluency");

    // "disfluency" unless given otherwise.
    std::string name() const override { return name_; }
    Task<std::string> apply(std::string text, StylePreset style) override;

    const DisfluencyFilter& filter() const { return filter_; }

private:
    std::string name_;
    DisfluencyFilter filter_;
};

} // namespace orlune
