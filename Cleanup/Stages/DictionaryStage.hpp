#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Rules/DictionaryCorrector.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orlune {

// Writes the user's dictionary terms as spelled, and names itself after what it applied
// ("dictionary » applied: Kubernetes, iPhone"). Copies share the record of the latest run.
// Safe to share between concurrent refinements.
class DictionaryStage final : public RefinementStage {
public:
    // One run: the corrected text and the name that describes exactly this run.
    struct Run {
        std::string text;
        std::vector<std::string> applied;
        std::string name;
    };

    explicit DictionaryStage(const std::vector<CustomWord>& words);

    // Describes the latest finished run of any caller: "dictionary » applied: …" when it
    // changed terms, else "dictionary" or "dictionary (first three terms, …)".
    std::string name() const override;
    // Corrects the text and records its terms as the latest run. Ignores the style.
    Task<std::string> apply(std::string text, StylePreset style) override;
    // Corrects the text and names this run by its own terms.
    Task<NamedText> applyNamed(std::string text, StylePreset style) override;

    // Corrects the text and returns it with this call's own terms and name, which concurrent
    // runs cannot overwrite; also records them as the latest run.
    Run run(std::string_view text) const;

    const DictionaryCorrector& corrector() const { return corrector_; }
    // The words' trimmed, non-blank terms, order and duplicates kept.
    const std::vector<std::string>& terms() const { return terms_; }

private:
    class AppliedTerms;

    std::string nameFor(const std::vector<std::string>& applied) const;

    DictionaryCorrector corrector_;
    std::vector<std::string> terms_;
    std::shared_ptr<AppliedTerms> lastApplied_;
};

} // namespace orlune
