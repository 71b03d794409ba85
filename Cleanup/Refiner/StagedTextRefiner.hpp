#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Services/TextRefining.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orlune {

// Runs its stages in order over a transcript, checks every generative answer with the rewrite
// candidate validator, and reports what the generative stage did. Immutable after construction;
// one instance may serve concurrent calls.
class StagedTextRefiner final : public TextRefining {
public:
    explicit StagedTextRefiner(std::vector<std::shared_ptr<RefinementStage>> stages);

    using TextRefining::refine;

    // Never fails because of a stage: a failing stage is recorded as failed (its entry reads
    // "<name>: failed") and the
    // text keeps its previous value. Throws Cancelled only, when the caller is cancelled and a
    // stage fails (or a stage itself reports cancellation); partial results are dropped then.
    Task<RefinedText> refine(std::string text, StylePreset style) override;

    // The stages in the order they run.
    const std::vector<std::shared_ptr<RefinementStage>>& stages() const { return stages_; }

private:
    std::vector<std::shared_ptr<RefinementStage>> stages_;
};

} // namespace orlune
