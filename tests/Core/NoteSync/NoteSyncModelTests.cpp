#include "Core/Json/JsonCoding.hpp"
#include "Core/NoteSync/NoteSyncError.hpp"
#include "Core/NoteSync/RemoteNoteChanges.hpp"
#include "Core/NoteSync/SyncableNote.hpp"
#include "tests/Core/NoteSync/NoteSyncFakes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace orlune {
namespace {

using notesynctest::at;

TEST(NoteSyncErrorTexts, DescriptionsAndTransience) {
    struct Case {
        NoteSyncError error;
        std::string text;
        bool transient;
    };
    const std::vector<Case> cases = {
        {NoteSyncError::backend("disk", true), "Note sync failed: disk", true},
        {NoteSyncError::backend("", false), "Note sync failed: ", false},
        {NoteSyncError::accountUnavailable(), "Sign in to your sync account to sync notes.", false},
        {NoteSyncError::accountChanged(),
         "This sync account is different from the one notes were synced with.", false},
        {NoteSyncError::offline(), "No connection. Notes will sync when you're back online.", true},
        {NoteSyncError::notPermitted(),
         "The sync server refused the change. Check that this account may write notes.", false},
        {NoteSyncError::quotaExceeded(), "Your sync storage is full.", false},
        {NoteSyncError::cursorExpired(), "Sync needs to refresh from the server.", true},
        {NoteSyncError::keyringUnavailable("no Secret Service"),
         "The keyring cannot be reached: no Secret Service. Notes will sync once it answers.",
         true},
        {NoteSyncError::keyringUnavailable(""),
         "The keyring cannot be reached. Notes will sync once it answers.", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.text);
        EXPECT_EQ(c.error.isTransient(), c.transient) << c.text;
    }
    EXPECT_NE(NoteSyncError::backend("x", true), NoteSyncError::backend("x", false));
}

TEST(SyncableNoteValue, ContentIgnoresUpdatedAtAndJsonIsStrict) {
    SyncableNote a;
    a.id = Uuid::random();
    a.title = "t";
    a.body = "b";
    a.createdAt = at(1);
    a.updatedAt = at(2);
    SyncableNote b = a;
    b.updatedAt = at(3);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.hasSameContent(b));

    const Json json = a.toJson();
    EXPECT_FALSE(json.contains("rawBody"));
    EXPECT_EQ(SyncableNote::fromJson(json), a);
    Json withoutPin = json;
    withoutPin.erase("pinned");
    EXPECT_THROW(SyncableNote::fromJson(withoutPin), JsonDecodingError);
    a.rawBody = "raw";
    EXPECT_EQ(SyncableNote::fromJson(a.toJson()), a);
}

// The digest follows exactly what an edit changes: every synced field but updatedAt, with no two
// contents joining to the same bytes.
TEST(SyncableNoteValue, ContentDigestChangesWithTheContentOnly) {
    SyncableNote base;
    base.id = Uuid::random();
    base.title = "ab";
    base.body = "c";
    base.createdAt = at(1);
    base.updatedAt = at(2);
    const std::string digest = base.contentDigest();
    EXPECT_EQ(digest.size(), 64u);
    SyncableNote later = base;
    later.updatedAt = at(900);
    EXPECT_EQ(later.contentDigest(), digest);

    const std::vector<std::pair<std::string, std::function<void(SyncableNote&)>>> changes = {
        {"id", [](SyncableNote& n) { n.id = Uuid::random(); }},
        {"title", [](SyncableNote& n) { n.title = "ab "; }},
        {"body", [](SyncableNote& n) { n.body = "C"; }},
        {"text moved between title and body",
         [](SyncableNote& n) {
             n.title = "a";
             n.body = "bc";
         }},
        {"an empty raw body", [](SyncableNote& n) { n.rawBody = ""; }},
        {"createdAt", [](SyncableNote& n) { n.createdAt = at(1.000001); }},
        {"pinned", [](SyncableNote& n) { n.pinned = true; }},
    };
    for (const auto& [what, change] : changes) {
        SyncableNote changed = base;
        change(changed);
        EXPECT_NE(changed.contentDigest(), digest) << what;
    }
}

TEST(SyncableNoteValue, ToNoteKeepsAudioAndFolderOnlyOfTheSameNote) {
    Note local = notesynctest::note("t");
    local.folderID = Uuid::random();
    local.audio = RecordedAudio::fromSeconds("5A1B2C3D-0000-4000-8000-000000000001.m4a", 1);
    SyncableNote content = SyncableNote::from(local);
    EXPECT_EQ(content.toNote(local), local);
    Note other = local;
    other.id = Uuid::random();
    const Note built = content.toNote(other);
    EXPECT_FALSE(built.folderID.has_value());
    EXPECT_FALSE(built.audio.has_value());
}

TEST(RemoteNoteChangesValue, CursorPresenceMatters) {
    RemoteNoteChanges a;
    RemoteNoteChanges b;
    EXPECT_EQ(a, b);
    b.cursor = std::vector<std::uint8_t>{};
    EXPECT_NE(a, b);
}

} // namespace
} // namespace orlune
