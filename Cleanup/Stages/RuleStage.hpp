#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Cleanup/Stages/ReadyText.hpp"
#include "Core/Rules/DisfluencyFilter.hpp"
#include "Core/Rules/RepeatedPhraseCollapser.hpp"
#include "Core/Rules/SelfCorrectionResolver.hpp"
#include "Core/Rules/SnippetExpander.hpp"
#include "Core/Rules/SpokenEntityFormatter.hpp"
#include "Core/Rules/SpokenListFormatter.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace orlune {

// A stage's default name as a template argument.
template <std::size_t N>
struct StageName {
    constexpr StageName(const char (&text)[N]) { std::copy_n(text, N, chars); }
    constexpr std::string_view view() const { return {chars, N - 1}; }
    char chars[N] = {};
};

// A pipeline stage that is one deterministic rule: `apply` is `(rule.*Run)(text)`. Never
// fails; ignores the style; safe to share between concurrent refinements (the rules are const).
template <class Rule, std::string (Rule::*Run)(std::string_view) const, StageName DefaultName>
class RuleStage final : public RefinementStage {
public:
    explicit RuleStage(Rule rule, std::string name = std::string(DefaultName.view()))
        : name_(std::move(name))
        , rule_(std::move(rule)) {}

    // DefaultName unless given otherwise.
    std::string name() const override { return name_; }
    Task<std::string> apply(std::string text, StylePreset style) override {
        (void)style;
        return readyText((rule_.*Run)(text));
    }
    const Rule& rule() const { return rule_; }

private:
    std::string name_;
    Rule rule_;
};

// Expands typed and spoken snippet shortcuts.
using SnippetStage = RuleStage<SnippetExpander, &SnippetExpander::expand, "snippets">;
// Resolves spoken self-corrections.
using SelfCorrectionStage =
    RuleStage<SelfCorrectionResolver, &SelfCorrectionResolver::resolve, "selfcorrect">;
// Drops fillers and collapses stutters.
using DisfluencyStage = RuleStage<DisfluencyFilter, &DisfluencyFilter::filter, "disfluency">;
// Collapses phrases said twice in a row.
using PhraseRepeatStage =
    RuleStage<RepeatedPhraseCollapser, &RepeatedPhraseCollapser::collapse, "phraserepeat">;
// The same with the dictionary's terms allowed to repeat once ("Kubernetes Kubernetes"):
// built on a collapser whose allow-list is the words' trimmed, non-blank terms.
using DictionaryRepeatStage =
    RuleStage<RepeatedPhraseCollapser, &RepeatedPhraseCollapser::collapse, "dictionaryrepeat">;
// Writes spoken numbers, money, times, dates and addresses as figures.
using SpokenEntityStage =
    RuleStage<SpokenEntityFormatter, &SpokenEntityFormatter::format, "entities">;
// Lays out a clearly spoken list as bullet lines.
using SpokenListStage = RuleStage<SpokenListFormatter, &SpokenListFormatter::format, "list">;

} // namespace orlune
