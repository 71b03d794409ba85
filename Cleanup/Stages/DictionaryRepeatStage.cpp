#include "Cleanup/Stages/DictionaryRepeatStage.hpp"

#include "Cleanup/Stages/ReadyText.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

namespace {

RepeatedPhraseCollapser::WordSet termSet(const std::vector<CustomWord>& words) {
    RepeatedPhraseCollapser::WordSet terms;
    for (const auto& word : words) {
        std::string term = text::trimmed(word.term);
        if (!term.empty()) {
            terms.insert(std::move(term));
        }
    }
    return terms;
}

} // namespace

DictionaryRepeatStage::DictionaryRepeatStage(const std::vector<CustomWord>& words, std::string name)
    : name_(std::move(name))
    , collapser_(6, termSet(words)) {}

Task<std::string> DictionaryRepeatStage::apply(std::string text, StylePreset style) {
    (void)style;
    return readyText(collapser_.collapse(text));
}

} // namespace orlune
