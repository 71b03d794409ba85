/*
 * Checks the cleanup pipeline as StandardCleanup::makeRefiner assembles it, plus the dictionary
 * and whitespace stages alone. A dictation passes through ten rule stages in a fixed order, then
 * through an optional polish stage and extra stages; the refiner returns the final text together
 * with the entries of the applied stages. The dictionary stage names the terms it fixed, so
 * several tests make sure that entry belongs to its own run when one stage instance serves more
 * than one dictation.
 */
#include "Cleanup/Stages/DictionaryStage.hpp"
#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Cleanup/Stages/WhitespaceStage.hpp"
#include "Cleanup/SystemModel/SystemModelRefiner.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace orlune {
namespace {

// soundsLike is a spoken form that is replaced by the term; without it the term's own letters are
// matched, as in "iphone" becoming "iPhone".
CustomWord word(std::string term, std::optional<std::string> soundsLike = std::nullopt) {
    return CustomWord{Uuid(), std::move(term), std::move(soundsLike), Scope::personal, Date()};
}

Snippet snippet(std::string_view shortcut, std::string expansion) {
    return Snippet(Uuid(), shortcut, std::move(expansion), Scope::personal, Date());
}

class NamedStage final : public RefinementStage {
public:
    explicit NamedStage(std::string name)
        : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    Task<std::string> apply(std::string text, StylePreset) override { co_return text; }

private:
    std::string name_;
};

std::vector<std::string> names(const StagedTextRefiner& refiner) {
    std::vector<std::string> out;
    for (const auto& stage : refiner.stages()) {
        out.push_back(stage->name());
    }
    return out;
}

// The rule stages in running order, which matters: dictionaryrepeat, for example, sees the terms
// after dictionary has restored their spelling.
const std::vector<std::string> kRuleStages{
    "snippets",         "selfcorrect", "disfluency", "phraserepeat", "dictionary",
    "dictionaryrepeat", "entities",    "style",      "list",         "whitespace"};

TEST(StandardCleanup, StageOrder) {
    EXPECT_EQ(names(StandardCleanup::makeRefiner({}, {})), kRuleStages);

    auto online = std::make_shared<NamedStage>("online");
    // An online stage takes the polish slot even with systemModelPolish on, so no llm stage
    // appears; the extra stages follow in the order given.
    const auto withOnline = StandardCleanup::makeRefiner(
        {}, {},
        {.systemModelPolish = true,
         .online = online,
         .extraStages = {std::make_shared<NamedStage>("x1"), std::make_shared<NamedStage>("x2")}});
    auto expected = kRuleStages;
    expected.insert(expected.end(), {"online", "x1", "x2"});
    EXPECT_EQ(names(withOnline), expected);
    // Index 10 is the first slot after the ten rule stages, and it must hold the very object that
    // was passed in.
    EXPECT_EQ(withOnline.stages()[10], online);

    const auto onDevice =
        StandardCleanup::makeRefiner({}, {word("Rust")}, {.systemModelPolish = true});
    ASSERT_EQ(onDevice.stages().size(), 11u);
    // The cast gives null if another type fills the slot, and the assertion ends the test before
    // llm is dereferenced.
    const auto* llm = dynamic_cast<const SystemModelRefiner*>(onDevice.stages()[10].get());
    ASSERT_NE(llm, nullptr);
    EXPECT_EQ(llm->name(), "llm");
    EXPECT_EQ(llm->polishEngine(), PolishEngine::appleIntelligence);
    EXPECT_EQ(llm->maxOutputTokens(), 1024);
    EXPECT_EQ(llm->timeout(), Duration::seconds(3));
}

TEST(StandardCleanup, DictationsEndToEnd) {
    struct Case {
        std::string style;
        std::string raw;
        std::string text;
        std::vector<std::string> applied;
    };
    const std::vector<CustomWord> words{word("Kubernetes", "cooper netties"), word("iPhone")};
    const std::vector<Snippet> snippets{snippet("/sig", "Best, Ann")};
    // Each row lists the applied entries in pipeline order. In the first, selfcorrect replaces
    // friday with monday, disfluency drops "um", phraserepeat removes the second "we should",
    // dictionary turns "cooper netties" into Kubernetes and entities writes 25. In the third,
    // dictionary makes "iphone iPhone" into iPhone twice, dictionaryrepeat keeps one, and list
    // turns First, Second and Finally into bullets while the budget sentence stays above them.
    // Clean text gives an empty list.
    const std::vector<Case> cases{
        {"standard",
         "um so we should we should move the cooper netties cluster on friday, no I mean monday "
         "with twenty five nodes",
         "so we should move the Kubernetes cluster on monday with 25 nodes",
         {"selfcorrect", "disfluency", "phraserepeat", "dictionary \u00bb applied: Kubernetes",
          "entities"}},
        {"standard",
         "Call me at five five five one two one two at three thirty pm slash sig",
         "Call me at 555-1212 at 3:30 PM Best, Ann",
         {"snippets", "entities"}},
        {"standard",
         "uh the budget is one hundred and twenty thousand dollars. First, book the room. Second, "
         "order the iphone iPhone. Finally, send the invite to anna at example dot com.",
         "the budget is $120,000.\n\u2022 book the room\n\u2022 order the iPhone\n\u2022 send the "
         "invite to anna@example.com",
         {"disfluency", "dictionary \u00bb applied: iPhone", "dictionaryrepeat", "entities",
          "list"}},
        {"formal",
         "well, I don't think it's ready, I like it though",
         "I do not think it is ready, I like it though",
         {"style"}},
        {"standard", "  It costs 1,000, no I mean 2,000  ", "It costs 2,000", {"selfcorrect"}},
        {"standard", "Already clean.", "Already clean.", {}},
    };
    // One refiner serves all cases, so a term left over from an earlier dictation would show up in
    // a later row's entries.
    auto refiner = StandardCleanup::makeRefiner(snippets, words);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const RefinedText result =
            runBlocking(refiner.refine(c.raw, StylePreset(c.style, c.style, std::nullopt)));
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.appliedStageTexts(), c.applied);
        EXPECT_FALSE(result.polishReport.has_value());
    }
}

// A custom word is the user's text: one that ends like a failed stage's entry still counts as
// the change it made.
TEST(StandardCleanup, AWordThatReadsLikeAFailureIsStillAFix) {
    // The sounds-like form matches the spoken words and the term is inserted with its colon, which
    // puts ": failed" at the end of the applied entry.
    auto refiner = StandardCleanup::makeRefiner({}, {word("Status: failed", "status failed")});
    const RefinedText result = runBlocking(refiner.refine(
        "the status failed again", StylePreset("standard", "standard", std::nullopt)));
    EXPECT_EQ(result.text, "the Status: failed again");
    EXPECT_EQ(result.summary(),
              "Cleaned on-device \u00B7 1 fix \u00B7 dictionary \u00bb applied: Status: failed");
}

TEST(DictionaryStage, NamesDescribeTheRun) {
    const std::vector<CustomWord> five{word("Kubernetes"), word("  "), word("iPhone"),
                                       word("Rust"),       word("Qt"), word("Zig")};
    // The blank word is dropped. Before a run the name shows at most three terms, with an ellipsis
    // for the rest; after a run that fixed something it shows the fixed terms; with no terms it is
    // the bare word dictionary.
    DictionaryStage stage(five);
    EXPECT_EQ(stage.terms(),
              (std::vector<std::string>{"Kubernetes", "iPhone", "Rust", "Qt", "Zig"}));
    EXPECT_EQ(stage.name(), "dictionary (Kubernetes, iPhone, Rust, \u2026)");
    EXPECT_EQ(runBlocking(stage.apply("kubernetes on my iphone", StylePreset::standard())),
              "Kubernetes on my iPhone");
    EXPECT_EQ(stage.name(), "dictionary \u00bb applied: Kubernetes, iPhone");
    // Copied while the original's name still reports applied terms; the copy must describe its
    // vocabulary instead.
    const DictionaryStage copy = stage;
    runBlocking(stage.apply("nothing here", StylePreset::standard()));
    EXPECT_EQ(copy.name(), "dictionary (Kubernetes, iPhone, Rust, \u2026)");
    EXPECT_EQ(DictionaryStage({word("A"), word("B")}).name(), "dictionary (A, B)");
    EXPECT_EQ(DictionaryStage({}).name(), "dictionary");
}

// Concurrent dictations each get the terms of their own run, whatever the other runs do.
TEST(DictionaryStage, EachRunReturnsItsOwnTerms) {
    const DictionaryStage stage({word("Kubernetes"), word("iPhone")});
    std::vector<std::thread> threads;
    std::vector<bool> ok(8, true);
    for (std::size_t t = 0; t < ok.size(); ++t) {
        threads.emplace_back([&stage, &ok, t] {
            // Even threads fix iphone and odd ones kubernetes, so neighbouring runs on the shared
            // stage expect different names. run hands the name back with its result, so nobody has
            // to read the stage's own name afterwards.
            const bool phone = t % 2 == 0;
            for (int i = 0; i < 200; ++i) {
                const auto run = stage.run(phone ? "my iphone" : "a kubernetes cluster");
                const std::string expected = phone ? "dictionary \u00bb applied: iPhone"
                                                   : "dictionary \u00bb applied: Kubernetes";
                ok[t] = ok[t] && run.name == expected && run.applied.size() == 1;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ok, std::vector<bool>(8, true));
}

TEST(DictionaryStage, InterleavedRefinementsRecordTheirOwnTerms) {
    // Each refinement resumes by a post after the stage, so the other one's run lands in
    // between; a name read after the run would describe the other dictation.
    auto stage = std::make_shared<DictionaryStage>(std::vector{word("Kubernetes"), word("iPhone")});
    auto refiner =
        std::make_shared<StagedTextRefiner>(std::vector<std::shared_ptr<RefinementStage>>{stage});
    ManualExecutor executor;
    auto phone = spawn(executor, refiner->refine("my iphone", StylePreset::formal()));
    auto cluster = spawn(executor, refiner->refine("a kubernetes cluster", StylePreset::formal()));
    executor.runUntilIdle();
    ASSERT_TRUE(phone.done() && cluster.done());
    EXPECT_EQ(phone.get().appliedStageTexts(),
              std::vector<std::string>{"dictionary \u00bb applied: iPhone"});
    EXPECT_EQ(cluster.get().appliedStageTexts(),
              std::vector<std::string>{"dictionary \u00bb applied: Kubernetes"});
}

TEST(WhitespaceStage, CaseTable) {
    // Runs of spaces shrink to one and both ends are trimmed, but a tab, a \r\n pair and the
    // newlines between text stay. A line of only spaces becomes an empty line: "a  \n   \n  b"
    // gives "a\n\nb".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  hello   world  ", "hello world"},
        {"a\n\n\nb", "a\n\n\nb"},
        {"\n\nText\n\n", "Text"},
        {"a\tb", "a\tb"},
        {"", ""},
        {"a  \n   \n  b", "a\n\nb"},
        {"x\r\ny  z", "x\r\ny z"},
    };
    WhitespaceStage stage;
    EXPECT_EQ(stage.name(), "whitespace");
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(runBlocking(stage.apply(input, StylePreset::formal())), expected);
    }
}

} // namespace
} // namespace orlune
