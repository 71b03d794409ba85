/*
 * Assembles the cleanup pipeline and, separately, the rows that describe it. makeRefiner takes the
 * ten rule stages, adds at most one polish stage and then the extra stages, and gives the list to
 * StagedTextRefiner. stageInfos builds no stages: its rows are written out by hand, so a change to
 * the order or number of rule stages has to be made in both places. The repeat stage's allow-list
 * and the dictionary rows both come from trimmedTerms.
 */
#include "Cleanup/Stages/StandardCleanup.hpp"

#include "Cleanup/Prompts/CleanupPromptBuilder.hpp"
#include "Cleanup/Stages/DictionaryStage.hpp"
#include "Cleanup/Stages/RuleStage.hpp"
#include "Cleanup/Stages/StyleTransformStage.hpp"
#include "Cleanup/Stages/WhitespaceStage.hpp"
#include "Cleanup/SystemModel/SystemModelRefiner.hpp"
#include "Cleanup/SystemModel/UnavailableSystemLanguageModel.hpp"

namespace orlune {

namespace {

// Joins at most count terms; a shorter list is joined whole and an empty one gives an empty
// string. It adds no ellipsis, so the caller has to show that terms were left out.
std::string joinedFirst(const std::vector<std::string>& terms, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < terms.size() && i < count; ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += terms[i];
    }
    return out;
}

// Tests the options in order of priority, so with both onlinePolish and systemModelPolish set the
// row describes the online provider, just as makeRefiner prefers the online stage. Each path
// returns the "llm" id; only the texts and the active flag differ.
CleanupStageInfo generativeRow(const StandardCleanup::StageInfoOptions& options) {
    const std::string& onlineProviderName = options.onlineProviderName;
    const std::string& localModelName = options.localModelName;
    if (options.onlinePolish) {
        return {"llm", "LLM polish (" + onlineProviderName + ")",
                "Uses your " + onlineProviderName + " endpoint for polish. " +
                    "Setup or request failures keep the on-device cleanup.",
                true};
    }
    if (options.systemModelPolish) {
        return {"llm", "LLM polish (System language model)",
                "On-device system language model rewrite, minimal-edit & schema-constrained.",
                true};
    }
    if (options.localModelRewrite) {
        return {"llm", "LLM polish (" + localModelName + ")",
                "On-device " + localModelName +
                    " rewrite \u2014 the system language model fallback, minimal-edit.",
                true};
    }
    return {"llm", "LLM polish",
            "Optional \u2014 enable AI cleanup (uses the system language model, or the "
            "downloadable rewrite model).",
            false};
}

// The dictionary's terms, for a collapser's allow-list.
RepeatedPhraseCollapser::WordSet termSet(const std::vector<CustomWord>& words) {
    std::vector<std::string> terms = trimmedTerms(words);
    // Move iterators hand the strings over to the set instead of copying them; terms is local and
    // not read again.
    return {std::make_move_iterator(terms.begin()), std::make_move_iterator(terms.end())};
}

// The ten rule stages in pipeline order.
std::vector<std::shared_ptr<RefinementStage>> ruleStages(const std::vector<Snippet>& snippets,
                                                         const std::vector<CustomWord>& words) {
    // The order matters: the dictionary writes its terms before the second repeat collapser runs,
    // so that one sees the corrected spellings. The first collapser gets an empty allow-list, the
    // second gets the dictionary's terms.
    return {
        std::make_shared<SnippetStage>(SnippetExpander(snippets)),
        std::make_shared<SelfCorrectionStage>(SelfCorrectionResolver()),
        std::make_shared<DisfluencyStage>(
            DisfluencyFilter(DisfluencyFilter::defaultFillers(), true)),
        std::make_shared<PhraseRepeatStage>(RepeatedPhraseCollapser(6, {})),
        std::make_shared<DictionaryStage>(words),
        std::make_shared<DictionaryRepeatStage>(RepeatedPhraseCollapser(6, termSet(words))),
        std::make_shared<SpokenEntityStage>(SpokenEntityFormatter()),
        std::make_shared<StyleTransformStage>(StyleTransform()),
        std::make_shared<SpokenListStage>(SpokenListFormatter()),
        std::make_shared<WhitespaceStage>(),
    };
}

} // namespace

StagedTextRefiner StandardCleanup::makeRefiner(const std::vector<Snippet>& snippets,
                                               const std::vector<CustomWord>& words,
                                               RefinerOptions options) {
    auto stages = ruleStages(snippets, words);
    if (options.online) {
        stages.push_back(std::move(options.online));
    } else if (options.systemModelPolish) {
        // The model must not be null, because the availability check below dereferences it.
        std::shared_ptr<const SystemLanguageModel> model =
            options.systemModel ? std::move(options.systemModel)
                                : std::make_shared<const UnavailableSystemLanguageModel>();
        // Captures a copy of the pointer, so the check shares ownership of the model and has to be
        // created before model is moved into the stage below. Availability is asked for when the
        // function is called, not on this line.
        std::function<bool()> available = [model] {
            return SystemModelRefiner::systemModelAvailable(*model);
        };
        stages.push_back(std::make_shared<SystemModelRefiner>(
            CleanupPromptBuilder(words), 1024, Duration::seconds(3), std::move(available),
            std::move(model)));
    }
    for (auto& stage : options.extraStages) {
        stages.push_back(std::move(stage));
    }
    return StagedTextRefiner(std::move(stages));
}

StagedTextRefiner StandardCleanup::makeRefiner(const std::vector<Snippet>& snippets,
                                               const std::vector<CustomWord>& words) {
    return makeRefiner(snippets, words, RefinerOptions());
}

std::vector<CleanupStageInfo> StandardCleanup::stageInfos(const std::vector<Snippet>& snippets,
                                                          const std::vector<CustomWord>& words,
                                                          const StageInfoOptions& options) {
    const auto terms = trimmedTerms(words);
    const bool hasTerms = !terms.empty();
    // Five terms a to e read "Restores your custom spellings: a, b, c, d…."; four are listed
    // without the ellipsis.
    const std::string dictionaryDetail =
        hasTerms ? "Restores your custom spellings: " + joinedFirst(terms, 4) +
                       (terms.size() > 4 ? "\u2026" : "") + "."
                 : "Restores your custom spellings (add words in Dictionary).";
    // front() needs a non-empty list, which hasTerms guarantees on this branch.
    const std::string repeatDetail =
        hasTerms ? "Collapses a Dictionary word said twice in a row (e.g. \"" + terms.front() +
                       " " + terms.front() + "\")."
                 : "Collapses a Dictionary word said twice in a row (add words in Dictionary).";
    // The last value in a row is its active flag. Snippets and the two dictionary rows depend on
    // having entries, the other rule rows are active regardless, and the polish row follows the
    // options.
    return {
        {"snippets", "Snippets", "Expands /shortcuts into their saved text.", !snippets.empty()},
        {"selfcorrect", "Self-correction",
         "Resolves spoken retractions (\"no, I mean\u2026\") to your final intent.", true},
        {"disfluency", "Disfluency", "Drops fillers (um, uh) and collapses word stutters.", true},
        {"phraserepeat", "Repeated phrases",
         "Collapses spoken restarts (\"we should we should ship it\").", true},
        {"dictionary", "Dictionary", dictionaryDetail, hasTerms},
        {"dictrepeat", "Repeated Dictionary terms", repeatDetail, hasTerms},
        {"entities", "Smart formatting",
         "Formats currency, numbers, emails, phone numbers, times, dates and URLs.", true},
        {"style", "Style", "Applies your tone preset (bullets / crisp / formal).", true},
        {"list", "Lists", "Turns a clearly-spoken enumeration into a bulleted list.", true},
        {"whitespace", "Whitespace", "Normalizes spacing and trims blank lines.", true},
        generativeRow(options),
    };
}

} // namespace orlune
