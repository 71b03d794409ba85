/*
 * Checks how a DictionaryViewModel loads, sorts, filters and edits custom words held in a store.
 * Words are seeded straight into the store and then loaded, or go in through the model, which
 * trims them and refuses repeats. The tests look at the returned value, the error message and the
 * stored words, since a refused edit shows in the first two and must leave the third alone.
 */
#include "OrluneFeatures/Library/DictionaryViewModel.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace librarytest;

// The id is random, so two words with the same term are still separate entries in the store.
CustomWord word(std::string term, Scope scope = Scope::personal,
                std::optional<std::string> soundsLike = std::nullopt) {
    return CustomWord{Uuid::random(), std::move(term), std::move(soundsLike), scope,
                      Date::fromSecondsSinceReferenceDate(1)};
}

class DictionaryTest : public LibraryTest {
protected:
    std::shared_ptr<DictionaryViewModel> model =
        std::make_shared<DictionaryViewModel>(store, executor, clock);

    // Writes past the model's own checks, so a test can store blanks and repeats that add() would
    // refuse. The load afterwards brings the model up to date.
    void seedWords(const std::vector<CustomWord>& words) {
        for (const CustomWord& w : words) {
            seed(store->inner().upsertWord(w));
        }
        await(model->load());
    }
    std::vector<CustomWord> stored() { return await(store->inner().allWords()); }
    std::vector<std::string> terms(const std::vector<CustomWord>& words) {
        std::vector<std::string> out;
        for (const CustomWord& w : words) {
            out.push_back(w.term);
        }
        return out;
    }
};

struct VocabularyCase {
    const char* name;
    std::vector<std::string> terms;
    std::vector<std::string> expected;
};

class Vocabulary : public DictionaryTest, public ::testing::WithParamInterface<VocabularyCase> {};

// The terms are stored as given and cleaned when the vocabulary is built, so each case shows
// sorting, trimming and dropping together.
TEST_P(Vocabulary, SortsByTheScalarOrderOfNFCFormsAndDropsBlanksAndRepeats) {
    std::vector<CustomWord> words;
    for (const std::string& term : GetParam().terms) {
        words.push_back(word(term));
    }
    seedWords(words);
    EXPECT_EQ(model->cachedVocabularyTerms(), GetParam().expected);
}

// In "caseAndBlanks", "Alpha" and "alpha " are one key once trimmed and compared without case, and
// the blank gives no entry, so four terms become two. "nfcOnly" shows that the composed form
// serves for comparing: the term comes out in its stored, decomposed spelling.
INSTANTIATE_TEST_SUITE_P(
    Cases, Vocabulary,
    ::testing::Values(
        VocabularyCase{"caseAndBlanks", {"beta", "Alpha", "alpha ", "  "}, {"Alpha", "beta"}},
        // U+039F (upper-case Omicron) before U+03B1 (lower-case alpha).
        VocabularyCase{"greek", {"\u03B1lpha", "\u039Fmega"}, {"\u039Fmega", "\u03B1lpha"}},
        // A decomposed é sorts as its NFC form U+00E9, after "f"; its composed spelling in
        // upper case ("ÉTE") is the same key, and "éTE" comes first ("T" < "t").
        VocabularyCase{"nfc", {"e\u0301te", "fig", "\u00E9TE"}, {"fig", "\u00E9TE"}},
        VocabularyCase{"nfcOnly", {"e\u0301", "fig"}, {"fig", "e\u0301"}},
        // U+FF21 (fullwidth A) before U+1D400 (mathematical bold A): scalar order, where
        // UTF-16 code units would put the surrogate pair of U+1D400 first.
        VocabularyCase{"aboveBmp", {"\U0001D400x", "\uFF21x"}, {"\uFF21x", "\U0001D400x"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(DictionaryTest, AnEqualReloadAnnouncesNothingButRecomputesTheTerms) {
    seedWords({word("Acme")});
    // Starts counting after the seeding, so the first load is not included.
    Announcements announced(*model, DictionaryViewModel::Property::words);
    await(model->load());
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(model->cachedVocabularyTerms(), std::vector<std::string>{"Acme"});
}

TEST_F(DictionaryTest, VisibleWordsFollowAudienceAndSearchIncludingTheSoundsLikeForm) {
    seedWords({word("Kubernetes", Scope::team, "cooper netties"), word("Acme", Scope::personal),
               word("Zed", Scope::team)});
    model->setAudience(OrluneAudience::team);
    // A search of nothing but spaces does not filter. The two words left are those of the team;
    // "Acme" is personal and hidden by the audience.
    model->setSearchText("  ");
    EXPECT_EQ(terms(model->visibleWords()), (std::vector<std::string>{"Kubernetes", "Zed"}));
    model->setAudience(OrluneAudience::all);
    // Matches "cooper netties" and ignores case, although the term "Kubernetes" does not contain
    // the text. The next search shows that part of a term is enough.
    model->setSearchText("NETTIES");
    EXPECT_EQ(terms(model->visibleWords()), std::vector<std::string>{"Kubernetes"});
    model->setSearchText("acm");
    EXPECT_EQ(terms(model->visibleWords()), std::vector<std::string>{"Acme"});
}

TEST_F(DictionaryTest, AddTrimsAndRefusesBlanksAndDuplicates) {
    seedWords({word("acme")});
    EXPECT_EQ(await(model->add("  ", std::nullopt, Scope::personal)), std::nullopt);
    // A blank is refused silently, whereas the duplicate below gets a message.
    EXPECT_EQ(model->lastErrorMessage(), std::nullopt);
    // Equal to the stored "acme" after trimming and without regard to case.
    EXPECT_EQ(await(model->add(" Acme ", std::nullopt, Scope::personal)), std::nullopt);
    EXPECT_EQ(model->lastErrorMessage(), "That word is already in your Dictionary");

    const std::optional<CustomWord> added = await(model->add(" Orlune ", "  ", Scope::team));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->term, "Orlune");
    // A sounds-like form made of spaces is stored as none, so it cannot act as an empty spelling.
    EXPECT_EQ(added->soundsLike, std::nullopt);
    EXPECT_EQ(added->createdAt, clock->now());
    // The successful add also clears the message left by the refused one.
    EXPECT_EQ(model->lastErrorMessage(), std::nullopt);
}

TEST_F(DictionaryTest, TwoQuickAddsOfOneTermGiveOneWord) {
    Handle<std::optional<CustomWord>> first =
        start(model->add("Acme", std::nullopt, Scope::personal));
    // Started before the executor runs, so the first add has not been seen through yet. The second
    // is refused all the same, and its different scope does not make it a different word.
    Handle<std::optional<CustomWord>> second = start(model->add("ACME", std::nullopt, Scope::team));
    idle();
    EXPECT_TRUE(first.get().has_value());
    EXPECT_EQ(second.get(), std::nullopt);
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(DictionaryTest, EditsMayChangeTheCaseOfTheirOwnTermButNotTakeAnother) {
    const CustomWord acme = word("acme");
    seedWords({acme, word("Orlune")});
    // "ACME" equals the word's own term without regard to case, which must not count as a
    // duplicate. The creation date is kept through the edit.
    await(model->update(acme, "ACME", " ay see mee ", Scope::team));
    EXPECT_EQ(stored().front().term, "ACME");
    EXPECT_EQ(stored().front().soundsLike, "ay see mee");
    EXPECT_EQ(stored().front().createdAt, acme.createdAt);

    // "orlune" belongs to the other word, so the same comparison now refuses the edit.
    await(model->update(acme, "orlune", std::nullopt, Scope::team));
    EXPECT_EQ(model->lastErrorMessage(), "That word is already in your Dictionary");
}

TEST_F(DictionaryTest, DeleteUndoAndAFailedDelete) {
    const CustomWord acme = word("Acme");
    seedWords({acme});
    // Fails one call, so the first delete goes wrong and the second goes through.
    store->fail("deleteWord", 1);
    await(model->delete_(acme));
    // The word is offered for undo only once it is really gone from the store. The user gets a
    // general message, and the cause goes to the log.
    EXPECT_EQ(model->lastDeleted(), std::nullopt);
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t save word");
    EXPECT_TRUE(logs.contains("Dictionary", "delete word failed: disk I/O error"));

    await(model->delete_(acme));
    EXPECT_EQ(model->lastDeleted(), acme);
    EXPECT_TRUE(model->words().empty());
    await(model->undoDelete());
    // Undo brings back the same word, id and creation date included, and not a new one with the
    // same term.
    EXPECT_EQ(stored(), std::vector<CustomWord>{acme});
}

TEST_F(DictionaryTest, ABatchSkipsBlanksAndTermsPresentAlsoEarlierInTheBatch) {
    // "acme " repeats the first entry of the same batch and " " is blank, so two of the four are
    // saved, with " Orlune" trimmed.
    const std::vector<CustomWord> saved = await(
        model->addWords({word("Acme"), word("acme "), word(" "), word(" Orlune", Scope::team)}));
    EXPECT_EQ(terms(saved), (std::vector<std::string>{"Acme", "Orlune"}));
    EXPECT_EQ(stored().size(), 2u);

    // The single failure hits "Zed". The batch goes on to "Yak", and the returned list names just
    // what was saved.
    store->fail("upsertWord", 1);
    const std::vector<CustomWord> partly = await(model->addWords({word("Zed"), word("Yak")}));
    EXPECT_EQ(terms(partly), std::vector<std::string>{"Yak"}) << "the failed one is left out";
}

} // namespace
} // namespace orlune
