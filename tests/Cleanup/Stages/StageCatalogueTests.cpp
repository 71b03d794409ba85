/*
 * Pins the rows that StandardCleanup::stageInfos builds to describe the cleanup pipeline: their
 * ids, titles, detail texts and active flags. The first test compares the whole table for a call
 * without usable vocabulary; the second adds snippets, words and polish options and looks at the
 * rows that react to them. Rows are addressed by position, so moving or inserting one means
 * updating the indexes here as well as the table.
 */
#include "Cleanup/Stages/StandardCleanup.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

CustomWord word(std::string term) {
    return CustomWord{Uuid(), std::move(term), std::nullopt, Scope::personal, Date()};
}

std::vector<CustomWord> words(std::initializer_list<const char*> terms) {
    std::vector<CustomWord> out;
    for (const char* term : terms) {
        out.push_back(word(term));
    }
    return out;
}

TEST(StageCatalogue, ElevenRowsInPipelineOrderWithoutVocabulary) {
    // A term of three spaces counts as no vocabulary, so both dictionary rows are inactive and
    // their detail asks for words instead of listing any.
    const auto rows = StandardCleanup::stageInfos({}, words({"   "}), {});
    const std::vector<CleanupStageInfo> expected{
        {"snippets", "Snippets", "Expands /shortcuts into their saved text.", false},
        {"selfcorrect", "Self-correction",
         "Resolves spoken retractions (\"no, I mean\u2026\") to your final intent.", true},
        {"disfluency", "Disfluency", "Drops fillers (um, uh) and collapses word stutters.", true},
        {"phraserepeat", "Repeated phrases",
         "Collapses spoken restarts (\"we should we should ship it\").", true},
        {"dictionary", "Dictionary", "Restores your custom spellings (add words in Dictionary).",
         false},
        {"dictrepeat", "Repeated Dictionary terms",
         "Collapses a Dictionary word said twice in a row (add words in Dictionary).", false},
        {"entities", "Smart formatting",
         "Formats currency, numbers, emails, phone numbers, times, dates and URLs.", true},
        {"style", "Style", "Applies your tone preset (bullets / crisp / formal).", true},
        {"list", "Lists", "Turns a clearly-spoken enumeration into a bulleted list.", true},
        {"whitespace", "Whitespace", "Normalizes spacing and trims blank lines.", true},
        {"llm", "LLM polish",
         "Optional \u2014 enable AI cleanup (uses the system language model, or the "
         "downloadable rewrite model).",
         false},
    };
    EXPECT_EQ(rows, expected);
}

TEST(StageCatalogue, VocabularyAndGenerativeRows) {
    const std::vector<Snippet> snippets{Snippet(Uuid(), "/sig", "Best", Scope::personal, Date())};
    // Six entries give five usable terms: the padding of " Kubernetes " is trimmed and the empty
    // one is dropped.
    const auto five = words({" Kubernetes ", "iPhone", "", "Rust", "Qt", "Zig"});
    const auto rows = StandardCleanup::stageInfos(snippets, five,
                                                  {.systemModelPolish = true,
                                                   .localModelRewrite = true,
                                                   .onlinePolish = true,
                                                   .localModelName = "Qwen 3",
                                                   .onlineProviderName = "OpenAI"});
    // Stops the test here if the count is off, because the indexing below has no bounds check.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_TRUE(rows[0].active);
    // Four of the five terms are listed and an ellipsis stands in for Zig; the two terms further
    // down are listed in full.
    EXPECT_EQ(rows[4].detail,
              "Restores your custom spellings: Kubernetes, iPhone, Rust, Qt\u2026.");
    EXPECT_TRUE(rows[4].active);
    // The example doubles the first usable term in its trimmed form.
    EXPECT_EQ(rows[5].detail,
              "Collapses a Dictionary word said twice in a row (e.g. \"Kubernetes Kubernetes\").");
    // With all three polish flags on, the online provider takes the row ahead of both on-device
    // models.
    EXPECT_EQ(rows[10], (CleanupStageInfo{"llm", "LLM polish (OpenAI)",
                                          "Uses your OpenAI endpoint for polish. Setup or request "
                                          "failures keep the on-device cleanup.",
                                          true}));
    EXPECT_EQ(StandardCleanup::stageInfos({}, words({"A", "B"}), {})[4].detail,
              "Restores your custom spellings: A, B.");

    struct Row {
        bool systemModelPolish, localModelRewrite;
        CleanupStageInfo expected;
    };
    const std::vector<Row> generative{
        {true,
         true,
         {"llm", "LLM polish (System language model)",
          "On-device system language model rewrite, minimal-edit & schema-constrained.", true}},
        {false,
         true,
         {"llm", "LLM polish (Qwen 3)",
          "On-device Qwen 3 rewrite \u2014 the system language model fallback, minimal-edit.",
          true}},
    };
    // onlinePolish stays at its default here, so a provider name alone does not select the online
    // row. The system model wins when both flags are set; the local model's name shows only when
    // the system model is off.
    for (const auto& row : generative) {
        EXPECT_EQ(StandardCleanup::stageInfos({}, {},
                                              {.systemModelPolish = row.systemModelPolish,
                                               .localModelRewrite = row.localModelRewrite,
                                               .localModelName = "Qwen 3",
                                               .onlineProviderName = "OpenAI"})
                      .back(),
                  row.expected);
    }
}

} // namespace
} // namespace orlune
