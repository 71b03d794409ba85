#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Rules/RepeatedPhraseCollapser.hpp"

#include <string>

namespace orlune {

// Collapses phrases said twice in a row. Deterministic; never fails; safe to share between
// concurrent refinements.
class PhraseRepeatStage final : public RefinementStage {
public:
    explicit PhraseRepeatStage(RepeatedPhraseCollapser collapser,
                               std::string name = "phraserepeat");

    // "phraserepeat" unless given otherwise.
    std::string name() const override { return name_; }
    Task<std::string> apply(std::string text, StylePreset style) override;

    const RepeatedPhraseCollapser& collapser() const { return collapser_; }

private:
    std::string name_;
    RepeatedPhraseCollapser collapser_;
};

} // namespace orlune
