#include "Core/Notes/NoteCaptureError.hpp"
#include "Core/Notes/NoteComposer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orlune {
namespace {

const Date kDate = Date::fromSecondsSinceReferenceDate(789'000'000.5);

TEST(NoteComposer, BlankTakeMakesNoNote) {
    for (const char* text : {"", " \n\t ", "\r\n", "\u00A0\u2028"}) {
        EXPECT_EQ(NoteComposer::makeNote(text, kDate), std::nullopt) << text;
    }
}

TEST(NoteComposer, MakesAnUntitledUnfiledNoteFromTheTrimmedText) {
    const auto note = NoteComposer::makeNote("  Buy milk\nand eggs  ", kDate);
    ASSERT_TRUE(note.has_value());
    EXPECT_FALSE(note->id.isNil());
    EXPECT_EQ(note->title, "");
    EXPECT_EQ(note->body, "Buy milk\nand eggs");
    EXPECT_EQ(note->createdAt, kDate);
    EXPECT_EQ(note->updatedAt, kDate);
    EXPECT_EQ(note->audio, std::nullopt);
    EXPECT_EQ(note->rawBody, std::nullopt);
    EXPECT_EQ(note->folderID, std::nullopt);
    EXPECT_FALSE(note->pinned);

    const auto again = NoteComposer::makeNote("  Buy milk\nand eggs  ", kDate);
    EXPECT_NE(again->id, note->id);
}

TEST(NoteComposer, Confirmations) {
    struct Row {
        const char* title;
        const char* body;
        const char* confirmation;
    };
    for (const auto& r : {
             Row{"Groceries", "anything at all", "Saved \u201CGroceries\u201D."},
             Row{"Groceries", "", "Saved \u201CGroceries\u201D."},
             Row{"", "um so the budget for next quarter looks fine today",
                 "Saved \u201C"
                 "Budget for next quarter looks fine\u201D."},
             Row{"", "", "Saved your note."},
             Row{"", "?!", "Saved your note."},
             Row{"", "\nsecond line only", "Saved your note."},
             // A title of blanks is used as it is.
             Row{"  ", "budget", "Saved \u201C  \u201D."},
         }) {
        Note note;
        note.title = r.title;
        note.body = r.body;
        EXPECT_EQ(NoteComposer::confirmation(note), r.confirmation) << r.title << "|" << r.body;
    }
}

TEST(NoteCaptureError, DescriptionsAndEquality) {
    EXPECT_EQ(NoteCaptureError::emptyDictation().errorDescription(),
              "I didn't catch anything to save.");
    EXPECT_EQ(NoteCaptureError::emptyDictation().errorDescription(),
              NoteComposer::emptyDictationMessage);
    EXPECT_EQ(NoteCaptureError::storageUnavailable().errorDescription(),
              "Orlune Vesk couldn't open its notes storage, so the note wasn't saved.");
    EXPECT_STREQ(NoteCaptureError::storageUnavailable().what(),
                 "Orlune Vesk couldn't open its notes storage, so the note wasn't saved.");
    EXPECT_EQ(NoteCaptureError::emptyDictation(), NoteCaptureError::emptyDictation());
    EXPECT_NE(NoteCaptureError::emptyDictation(), NoteCaptureError::storageUnavailable());
}

} // namespace
} // namespace orlune
