/*
 * Pins small rules of the library records: which title a list item shows, which folders a filter
 * lets through, and how raw values map to enum cases. Items are built from a real Dictation or
 * Note through libraryItem(), so the conversion and displayTitle() are checked together. The tests
 * share no state, so each can run alone.
 */
#include "Core/Records/Dictation.hpp"
#include "Core/Records/LegalLinks.hpp"
#include "Core/Records/LibraryFolderFilter.hpp"
#include "Core/Records/LibraryLayout.hpp"
#include "Core/Records/Note.hpp"
#include "Core/Records/OrluneAudience.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace orlune {
namespace {

// Only the title and the raw text are set, so a fallback title in these rows has to come from
// rawText.
LibraryItem dictationItem(std::optional<std::string> title, std::string text) {
    Dictation d;
    d.title = std::move(title);
    d.rawText = std::move(text);
    return d.libraryItem();
}

// A note's title is a plain string, so "no title" is passed as "", where a dictation passes
// nullopt.
LibraryItem noteItem(std::string title, std::string body) {
    Note n;
    n.title = std::move(title);
    n.body = std::move(body);
    return n.libraryItem();
}

TEST(LibraryItemDisplayTitle, Rules) {
    struct Case {
        const char* name;
        LibraryItem item;
        const char* expected;
    };
    // A title that is not blank is shown as stored, outer spaces included. Otherwise the text
    // supplies it: "the budget review for march" loses its leading stop word and gains a capital,
    // while "um uh" holds nothing but stop words and keeps them. For a note only the first line
    // counts, without its punctuation. Text with no word in it ends at a fixed label that differs
    // between dictations and notes.
    const Case cases[] = {
        {"stored title untrimmed", dictationItem("  Meeting notes ", "x"), "  Meeting notes "},
        {"blank title falls back to text", dictationItem("   ", "the budget review for march"),
         "Budget review for march"},
        {"stop words only", dictationItem(std::nullopt, "um uh"), "Um uh"},
        {"empty dictation", dictationItem(std::nullopt, ""), "Untitled"},
        {"punctuation only dictation", dictationItem(std::nullopt, "?! \u2026"), "Untitled"},
        {"empty note", noteItem("", ""), "Untitled note"},
        {"note from body", noteItem("", "hello, world!\nsecond line"), "Hello world"},
        {"note title", noteItem("Plan", "body"), "Plan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.displayTitle(), c.expected) << c.name;
    }
}

TEST(LibraryFolderFilter, Matching) {
    const auto a = Uuid::random();
    const auto b = Uuid::random();
    // An empty optional stands for an item that lies in no folder.
    const std::optional<Uuid> none;
    EXPECT_TRUE(LibraryFolderFilter::all().matches(none));
    EXPECT_TRUE(LibraryFolderFilter::all().matches(a));
    EXPECT_TRUE(LibraryFolderFilter::unfiled().matches(none));
    EXPECT_FALSE(LibraryFolderFilter::unfiled().matches(a));
    EXPECT_TRUE(LibraryFolderFilter::folder(a).matches(a));
    EXPECT_FALSE(LibraryFolderFilter::folder(a).matches(b));
    EXPECT_FALSE(LibraryFolderFilter::folder(a).matches(none));
    EXPECT_EQ(LibraryFolderFilter::folder(a).folderID(), a);
    EXPECT_EQ(LibraryFolderFilter::unfiled().folderID(), std::nullopt);
}

TEST(LibraryFolderFilter, EqualityAndHashing) {
    const auto a = Uuid::random();
    const std::unordered_set<LibraryFolderFilter> set{
        LibraryFolderFilter::all(), LibraryFolderFilter::unfiled(), LibraryFolderFilter::folder(a),
        LibraryFolderFilter::folder(a)};
    // Four entries leave three because the second folder(a) is a duplicate. This works only while
    // the hash and operator== agree on equal filters.
    EXPECT_EQ(set.size(), 3u);
    EXPECT_NE(LibraryFolderFilter::folder(a), LibraryFolderFilter::folder(Uuid::random()));
}

TEST(OrluneAudience, RawValuesLabelsAndScopes) {
    EXPECT_EQ(audienceFromRaw(1), OrluneAudience::personal);
    // The known raw values end at 2, so 3 and -1 give nullopt rather than an enum value without a
    // name.
    EXPECT_EQ(audienceFromRaw(3), std::nullopt);
    EXPECT_EQ(audienceFromRaw(-1), std::nullopt);
    EXPECT_EQ(rawValue(OrluneAudience::team), 2);
    EXPECT_EQ(label(OrluneAudience::all), "All");
    EXPECT_EQ(label(OrluneAudience::personal), "Personal");
    EXPECT_EQ(label(OrluneAudience::team), "Team");
    EXPECT_TRUE(includes(OrluneAudience::all, Scope::team));
    EXPECT_TRUE(includes(OrluneAudience::personal, Scope::personal));
    EXPECT_FALSE(includes(OrluneAudience::personal, Scope::team));
    EXPECT_FALSE(includes(OrluneAudience::team, Scope::personal));
}

TEST(LibraryLayout, RawValues) {
    // Comparing arrays fixes the order of the cases as well as their number. The extra parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(allCases<LibraryLayout>(),
              (std::array{LibraryLayout::list, LibraryLayout::compact, LibraryLayout::grid}));
    EXPECT_EQ(fromRaw<LibraryLayout>("grid"), LibraryLayout::grid);
    // Raw strings are matched with case, so "Grid" is not a layout.
    EXPECT_EQ(fromRaw<LibraryLayout>("Grid"), std::nullopt);
    EXPECT_EQ(fromRaw<LibraryItemKind>("note"), LibraryItemKind::note);
}

TEST(LegalLinks, BothPresentAndStable) {
    EXPECT_TRUE(LegalLinks::isComplete());
    EXPECT_TRUE(LegalLinks::termsOfUse()->string().ends_with(
        "/legal/internet-services/itunes/dev/stdeula/"));
    EXPECT_TRUE(LegalLinks::privacyPolicy()->string().ends_with("/privacy"));
    // The addresses are compared, not the values: each call has to return a reference to the same
    // object.
    EXPECT_EQ(&LegalLinks::privacyPolicy(), &LegalLinks::privacyPolicy());
}

} // namespace
} // namespace orlune
