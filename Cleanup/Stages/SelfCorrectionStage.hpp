#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Rules/SelfCorrectionResolver.hpp"

#include <string>

namespace orlune {

// Resolves spoken self-corrections. Deterministic; never fails; safe to share between concurrent
// refinements.
class SelfCorrectionStage final : public RefinementStage {
public:
    explicit SelfCorrectionStage(SelfCorrectionResolver resolver, std::string name = "selfcorrect");

    // "selfcorrect" unless given otherwise.
    std::string name() const override { return name_; }
    Task<std::string> apply(std::string text, StylePreset style) override;

    const SelfCorrectionResolver& resolver() const { return resolver_; }

private:
    std::string name_;
    SelfCorrectionResolver resolver_;
};

} // namespace orlune
