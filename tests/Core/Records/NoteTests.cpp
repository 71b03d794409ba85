/*
 * Checks how a note grows and how it is stored: the plain text it yields, how a further take is
 * added to the body and to the spoken form in rawBody, and what JSON decoding accepts. Notes come
 * from makeNote with a fixed id and fixed dates, so whole notes can be compared with ==. The
 * decoding tests start from a complete object and change one key at a time.
 */
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Records/Folder.hpp"
#include "Core/Records/Note.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

const Date kCreated = Date::fromSecondsSinceReferenceDate(700000000.0);
// The half second makes the round trips fail if fractions of a second get lost on the way.
const Date kUpdated = Date::fromSecondsSinceReferenceDate(700000100.5);
const Date kLater = Date::fromSecondsSinceReferenceDate(700009999.0);

// Fields not named here, such as folderID and pinned, keep their member defaults. Designated
// initialisers must follow the order in which Note declares its members, so moving a member there
// breaks this function.
Note makeNote(std::string title, std::string body, std::optional<std::string> rawBody = {}) {
    return Note{
        .id = Uuid::parse("6F9619FF-8B86-4011-B42D-00C04FC964FF").value(),
        .title = std::move(title),
        .body = std::move(body),
        .createdAt = kCreated,
        .updatedAt = kUpdated,
        .audio = std::nullopt,
        .rawBody = std::move(rawBody),
    };
}

TEST(NoteContent, HasContentAndPlainText) {
    struct Case {
        const char* title;
        const char* body;
        bool hasContent;
        const char* plainText;
    };
    // Title and body are trimmed, a blank one drops out, and a blank line joins them only when
    // both remain. "  Plan " with "\n" gives "Plan", while "Plan" with "Buy milk" gives
    // "Plan\n\nBuy milk". A note has content when at least one of the two is not blank.
    for (const auto& c : {
             Case{" ", "x", true, "x"},
             Case{"", " \n\t", false, ""},
             Case{"A", "", true, "A"},
             Case{"  Plan ", "\n", true, "Plan"},
             Case{"", " buy milk ", true, "buy milk"},
             Case{"Plan", "Buy milk", true, "Plan\n\nBuy milk"},
         }) {
        const auto note = makeNote(c.title, c.body);
        EXPECT_EQ(note.hasContent(), c.hasContent) << c.title << "|" << c.body;
        EXPECT_EQ(note.plainText(), c.plainText) << c.title << "|" << c.body;
    }
}

// One append: the note's body and rawBody before it, the cleaned and raw words of the new take,
// and both forms afterwards. A nullopt in expectedRawBody means that the note still has no
// separate spoken form.
struct AppendCase {
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* body;
    std::optional<std::string> rawBody;
    const char* text;
    std::optional<std::string> rawText;
    const char* expectedBody;
    std::optional<std::string> expectedRawBody;
};

class NoteAppending : public ::testing::TestWithParam<AppendCase> {};

TEST_P(NoteAppending, GrowsBodyAndSpokenFormTogether) {
    const auto& c = GetParam();
    const auto before = makeNote("Title", c.body, c.rawBody);
    // The note is const and the result is a new one, so the old values stay available for the
    // comparisons below.
    const auto after = before.appending(c.text, c.rawText, kLater);
    EXPECT_EQ(after.body, c.expectedBody);
    EXPECT_EQ(after.rawBody, c.expectedRawBody);
    // The update time is the one passed in, not the clock's, which lets the test expect an exact
    // value.
    EXPECT_EQ(after.updatedAt, kLater);
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.title, before.title);
    EXPECT_EQ(after.createdAt, before.createdAt);
}

// Takes are trimmed and joined to earlier text with a blank line. A missing rawBody appears only
// when a take brings raw text, and it then starts from the old body: "hello" plus "uh world" gives
// "hello\n\nuh world". Once rawBody exists, a take without usable raw text adds its cleaned words
// there, so the two forms stay in step. An empty rawBody counts as existing but gets no separator,
// hence plain "next". The body is tested for being empty, not blank, so "  " is kept in front.
INSTANTIATE_TEST_SUITE_P(
    Table, NoteAppending,
    ::testing::Values(AppendCase{"trimmedIntoEmptyBody", "", std::nullopt, "  hello  ",
                                 std::nullopt, "hello", std::nullopt},
                      AppendCase{"gainsSpokenFormSeededWithBody", "hello", std::nullopt, "world",
                                 std::string("uh world"), "hello\n\nworld",
                                 std::string("hello\n\nuh world")},
                      AppendCase{"blankRawTextUsesCleanedWords", "earlier",
                                 std::string("earlier words"), "next", std::string("  "),
                                 "earlier\n\nnext", std::string("earlier words\n\nnext")},
                      AppendCase{"emptyRawBodyIsReplaced", "", std::string(""), "next",
                                 std::string("um next"), "next", std::string("um next")},
                      AppendCase{"emptyRawBodyWithoutRawText", "x", std::string(""), "next",
                                 std::nullopt, "x\n\nnext", std::string("next")},
                      AppendCase{"blankBodyIsNotEmpty", "  ", std::nullopt, "x", std::nullopt,
                                 "  \n\nx", std::nullopt},
                      AppendCase{"rawTextIsTrimmed", "a", std::string("uh a"), "b",
                                 std::string(" um b \n"), "a\n\nb", std::string("uh a\n\num b")}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(NoteAppending, BlankTakeLeavesTheNoteUnchanged) {
    const auto before = makeNote("Title", "body", std::string("raw"));
    // The cleaned text alone decides: it is blank, so the raw "something" is dropped too.
    // Comparing whole notes also shows that updatedAt does not move.
    EXPECT_EQ(before.appending(" \n ", std::string("something"), kLater), before);
}

TEST(NoteAppending, KeepsAudioFolderAndPin) {
    auto before = makeNote("T", "b");
    before.audio = RecordedAudio{"A.m4a", Duration::seconds(2)};
    before.folderID = Uuid::random();
    before.pinned = true;
    // Whatever the append does not touch has to be carried into the new note; a field lost while
    // building it would show up here.
    const auto after = before.appending("more", std::nullopt, kLater);
    EXPECT_EQ(after.audio, before.audio);
    EXPECT_EQ(after.folderID, before.folderID);
    EXPECT_TRUE(after.pinned);
}

TEST(NoteRawBody, HasDistinctRawBodyComparesCanonicalForms) {
    EXPECT_FALSE(makeNote("", "Hi.", std::string("Hi.")).hasDistinctRawBody());
    EXPECT_FALSE(makeNote("", "Hi.").hasDistinctRawBody());
    EXPECT_TRUE(makeNote("", "Hi.", std::string("uh hi")).hasDistinctRawBody());
    // One side writes the accented letter as a single code point, the other as "e" plus a
    // combining accent. The bytes differ but the canonical forms are equal, so a plain string
    // comparison would give the wrong answer.
    EXPECT_FALSE(makeNote("", "caf\u00E9", std::string("cafe\u0301")).hasDistinctRawBody());
}

TEST(NoteLibraryItem, EmptyTitleIsAbsentAndTextIsTheBody) {
    const auto untitled = makeNote("", "the body", std::string("uh the body")).libraryItem();
    EXPECT_EQ(untitled.kind, LibraryItemKind::note);
    // Only an empty title turns into an absent one. The single space further down is kept, as no
    // trimming happens in this step.
    EXPECT_EQ(untitled.title, std::nullopt);
    EXPECT_EQ(untitled.text, "the body");
    EXPECT_EQ(untitled.updatedAt, kUpdated);
    EXPECT_EQ(makeNote(" ", "").libraryItem().title, std::optional<std::string>(" "));
}

TEST(NoteJson, MinimalNoteWritesNoOptionalKeysAndRoundTrips) {
    const auto note = makeNote("", "body");
    const auto json = toJson(note);
    // Absent optionals leave their key out instead of writing null. The title is not optional, so
    // it is written even when it is empty.
    EXPECT_FALSE(json.contains("audio"));
    EXPECT_FALSE(json.contains("rawBody"));
    EXPECT_FALSE(json.contains("folderID"));
    EXPECT_EQ(json["title"], "");
    EXPECT_EQ(fromJson<Note>(json), note);
}

TEST(NoteJson, FullNoteRoundTrips) {
    auto note = makeNote("Title", "body", std::string("raw body"));
    note.audio = RecordedAudio{"A.m4a", Duration::seconds(100)};
    note.folderID = Uuid::random();
    note.pinned = true;
    // This goes through JSON text, not just the Json object, so the writing and parsing of numbers
    // and strings is covered as well.
    EXPECT_EQ(decodeJsonText<Note>(encodeJsonText(note)), note);
}

TEST(NoteJson, DecodingRules) {
    const auto good = toJson(makeNote("T", "b"));
    auto noPinned = good;
    // The pinned key is required when reading, even though makeNote can leave the member to its
    // default.
    noPinned.erase("pinned");
    EXPECT_THROW(fromJson<Note>(noPinned), JsonDecodingError);
    auto noTitle = good;
    noTitle.erase("title");
    EXPECT_THROW(fromJson<Note>(noTitle), JsonDecodingError);
    auto nullFolder = good;
    // A null folderID reads as no folder, the same result as a missing key.
    nullFolder["folderID"] = nullptr;
    EXPECT_EQ(fromJson<Note>(nullFolder).folderID, std::nullopt);
    // An update before the creation is stored as it is.
    auto backwards = good;
    backwards["updatedAt"] = 1.0;
    EXPECT_EQ(fromJson<Note>(backwards).updatedAt, Date::fromSecondsSinceReferenceDate(1.0));
}

TEST(FolderJson, RoundTripsAndKeepsTheNameAsIs) {
    const Folder folder{Uuid::random(), " A ", kCreated, -3};
    const auto json = toJson(folder);
    // The exact text fixes the key order and the number forms: a whole date still carries ".0",
    // and a negative sortIndex is written as it is. The spaces around the name survive too.
    EXPECT_EQ(json.dump(), "{\"id\":\"" + folder.id.uuidString() +
                               "\",\"name\":\" A \",\"createdAt\":700000000.0,\"sortIndex\":-3}");
    EXPECT_EQ(fromJson<Folder>(json), folder);
    EXPECT_EQ(fromJson<Folder>(json).name, " A ");
    auto noSort = json;
    // A missing sortIndex is an error; no default is filled in.
    noSort.erase("sortIndex");
    EXPECT_THROW(fromJson<Folder>(noSort), JsonDecodingError);
}

} // namespace
} // namespace orlune
