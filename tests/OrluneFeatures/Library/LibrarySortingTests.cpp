/*
 * Checks how a list of notes is filtered, searched and ordered, and how a dictation or a note
 * becomes the data of a library card. The sorting tests mostly compare titles, so an expected list
 * reads as the visible order. The card tests change a field of a record and map it again, which
 * ties a card field to its source. Dates are given as seconds since the reference date and the
 * card tests pass in their own current time, so the wall clock plays no part.
 */
#include "Core/Formatting/OrluneDateFormat.hpp"
#include "OrluneFeatures/Library/LibraryCardMapping.hpp"
#include "OrluneFeatures/Library/LibrarySorting.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

// Needs complete, well-formed UUID text, because the parse result is dereferenced without a check.
Uuid id(std::string_view text) {
    return *Uuid::parse(text);
}

// The creation date is fixed at 1 while the update date varies, so an order seen in these tests
// cannot come from createdAt.
Note note(std::string_view uuid, double updated, bool pinned = false, std::string title = "",
          std::string body = "body") {
    Note n;
    n.id = id(uuid);
    n.title = std::move(title);
    n.body = std::move(body);
    n.createdAt = Date::fromSecondsSinceReferenceDate(1);
    n.updatedAt = Date::fromSecondsSinceReferenceDate(updated);
    n.pinned = pinned;
    return n;
}

std::vector<std::string> titles(const std::vector<Note>& notes) {
    std::vector<std::string> out;
    for (const Note& n : notes) {
        out.push_back(n.title);
    }
    return out;
}

constexpr std::string_view kLow = "0A000000-0000-4000-8000-000000000000";
constexpr std::string_view kHigh = "F0000000-0000-4000-8000-000000000000";
constexpr std::string_view kMid = "B0000000-0000-4000-8000-000000000000";

TEST(LibrarySorting, PinnedFirstThenTheLaterDateThenTheGreaterIdText) {
    const std::vector<Note> notes{
        note(kLow, 10, false, "old low"), note(kHigh, 10, false, "old high"),
        note(kMid, 50, false, "newest"),  note(kLow, 1, true, "pinned but oldest"),
        note(kMid, 10, false, "old mid"),
    };
    // The pinned note leads although its date is 1, then 50 beats 10. The three notes dated 10
    // fall back to their id text in descending order, F0, B0, 0A, which is not the order they were
    // passed in.
    EXPECT_EQ(titles(LibrarySorting::visibleItems(notes, LibraryFolderFilter::all(), "")),
              (std::vector<std::string>{"pinned but oldest", "newest", "old high", "old mid",
                                        "old low"}));
}

TEST(LibrarySorting, TheIdOrderIsThatOfTheCanonicalTextNotOfTheFirstByteAlone) {
    // Digits sort before the upper-case hexadecimal letters in the text form.
    const LibraryItem nine = note("9FFFFFFF-0000-4000-8000-000000000000", 5).libraryItem();
    const LibraryItem ay = note("A0000000-0000-4000-8000-000000000000", 5).libraryItem();
    EXPECT_TRUE(LibrarySorting::precedes(ay, nine));
    EXPECT_FALSE(LibrarySorting::precedes(nine, ay));
    // An item must not precede itself: std::sort requires a strict ordering.
    EXPECT_FALSE(LibrarySorting::precedes(ay, ay));
}

TEST(LibrarySorting, TheQueryMatchesTheDisplayTitleOrTheTextIgnoringCase) {
    const std::vector<Note> notes{
        note(kLow, 3, false, "Team meeting", "agenda"),
        note(kMid, 2, false, "", "we will meet on friday"),
        note(kHigh, 1, false, "Groceries", "milk"),
    };
    // The query has to be trimmed and case-folded to match. It finds "meeting" in the first title
    // and "meet" in the second body; the empty string in the result is that second, untitled note.
    EXPECT_EQ(titles(LibrarySorting::visibleItems(notes, LibraryFolderFilter::all(), " MEET\n")),
              (std::vector<std::string>{"Team meeting", ""}));
    EXPECT_EQ(LibrarySorting::visibleItems(notes, LibraryFolderFilter::all(), " \n\t").size(), 3u);
}

TEST(LibrarySorting, TheFolderFilterComesFirst) {
    const Uuid work = Uuid::random();
    Note filed = note(kLow, 1, false, "filed");
    filed.folderID = work;
    const std::vector<Note> notes{filed, note(kHigh, 2, false, "loose")};
    EXPECT_EQ(titles(LibrarySorting::visibleItems(notes, LibraryFolderFilter::unfiled(), "")),
              std::vector<std::string>{"loose"});
    EXPECT_EQ(titles(LibrarySorting::visibleItems(notes, LibraryFolderFilter::folder(work), "")),
              std::vector<std::string>{"filed"});
}

TEST(LibraryCardMapping, ADictationCardShowsItsTextDateAndStatistics) {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::fromSecondsSinceReferenceDate(800'000'000);
    d.rawText = "um ship it";
    d.cleanedText = "Ship it.";
    d.duration = Duration::seconds(2);
    d.pinned = true;
    const Date now = d.createdAt.adding(60);
    const LibraryCardData card = LibraryCardMapping::cardData(d, "/audio/a.m4a", 2.0, now);
    EXPECT_EQ(card.resolvedTitle, d.libraryItem().displayTitle());
    EXPECT_EQ(card.snippet, "Ship it.");
    // U+00B7 is the middle dot that separates the date from the statistics.
    EXPECT_EQ(card.meta,
              OrluneDateFormat::absolute(d.createdAt, now) + " \u00B7 " + d.speechStatsText());
    EXPECT_TRUE(card.pinned);
    EXPECT_TRUE(card.rewriteChanged);
    EXPECT_EQ(card.audioURL, std::filesystem::path("/audio/a.m4a"));
    EXPECT_EQ(card.kind, LibraryItemKind::dictation);

    // Reverting switches the snippet back to the raw text, but rewriteChanged compares the two
    // texts and ignores the decision.
    d.rewriteDecision = RewriteDecision::reverted;
    const LibraryCardData reverted = LibraryCardMapping::cardData(d, std::nullopt, 0, now);
    EXPECT_EQ(reverted.snippet, "um ship it");
    EXPECT_TRUE(reverted.rewriteChanged) << "the rewrite still differs from the spoken words";

    d.cleanedText = "um ship it";
    EXPECT_FALSE(LibraryCardMapping::cardData(d, std::nullopt, 0, now).rewriteChanged);
    // Without a cleaned text there is nothing to compare, so the card reports no change, just as
    // for two equal texts.
    d.cleanedText.reset();
    EXPECT_FALSE(LibraryCardMapping::cardData(d, std::nullopt, 0, now).rewriteChanged);
}

TEST(LibraryCardMapping, ANoteCardFollowsUpdatedAtAndItsRawBody) {
    Note n = note(kLow, 800'000'500, false, "", "Buy milk.");
    // Moved far away from updatedAt, so a meta line built from the creation date would not match.
    n.createdAt = Date::fromSecondsSinceReferenceDate(700'000'000);
    const Date now = n.updatedAt.adding(5);
    const LibraryCardData card = LibraryCardMapping::cardData(n, std::nullopt, 0, now);
    EXPECT_EQ(card.meta, OrluneDateFormat::absolute(n.updatedAt, now));
    EXPECT_EQ(card.snippet, "Buy milk.");
    EXPECT_FALSE(card.rewriteChanged);
    EXPECT_EQ(card.kind, LibraryItemKind::note);
    n.rawBody = "buy milk";
    EXPECT_TRUE(LibraryCardMapping::cardData(n, std::nullopt, 0, now).rewriteChanged);
}

} // namespace
} // namespace orlune
