#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Rules/RepeatedPhraseCollapser.hpp"

#include <string>
#include <vector>

namespace orlune {

// Collapses phrases said twice and a dictionary term said twice in a row ("Kubernetes
// Kubernetes"). Deterministic; never fails; safe to share between concurrent refinements.
class DictionaryRepeatStage final : public RefinementStage {
public:
    // The allow-list is the words' trimmed, non-blank terms.
    explicit DictionaryRepeatStage(const std::vector<CustomWord>& words,
                                   std::string name = "dictionaryrepeat");

    // "dictionaryrepeat" unless given otherwise.
    std::string name() const override { return name_; }
    Task<std::string> apply(std::string text, StylePreset style) override;

    const RepeatedPhraseCollapser& collapser() const { return collapser_; }

private:
    std::string name_;
    RepeatedPhraseCollapser collapser_;
};

} // namespace orlune
