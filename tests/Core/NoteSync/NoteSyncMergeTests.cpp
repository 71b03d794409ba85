#include "Core/NoteSync/NoteSyncMerge.hpp"
#include "tests/Core/NoteSync/NoteSyncFakes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>

namespace orlune {
namespace {

using notesynctest::at;

Note localNote() {
    Note n;
    n.id = *Uuid::parse("5B9E2C10-3F4A-4D6B-8E1F-0A2B3C4D5E6F");
    n.title = "Groceries";
    n.body = "milk";
    n.createdAt = at(100);
    n.updatedAt = at(200);
    n.folderID = *Uuid::parse("00000000-0000-4000-8000-0000000000F0");
    n.audio = RecordedAudio::fromSeconds("5A1B2C3D-0000-4000-8000-000000000001.m4a", 2);
    return n;
}

RemoteNoteRecord remoteOf(const Note& base, std::string body, double updated,
                          std::string version = "tag-2") {
    SyncableNote content = SyncableNote::from(base);
    content.body = std::move(body);
    content.updatedAt = at(updated);
    return RemoteNoteRecord{base.id, content, std::move(version)};
}

enum class Kind { apply, keep, remove, ignore };

Kind kindOf(const NoteMergeDecision& d) {
    switch (d.value().index()) {
    case 0:
        return Kind::apply;
    case 1:
        return Kind::keep;
    case 2:
        return Kind::remove;
    default:
        return Kind::ignore;
    }
}

// Which side's body the conflict copy holds: "" for none.
std::string copyBody(const NoteMergeDecision& d) {
    const auto copy = d.conflictCopy();
    return copy ? copy->body : std::string();
}

// One row per rule of the merge table, in its order; each row meets only its own condition.
TEST(NoteSyncMergeTable, EachRowGivesItsDecision) {
    const Note local = localNote();
    const SyncableNote localContent = SyncableNote::from(local);
    const RemoteNoteRecord deletion{local.id, std::nullopt, "deleted"};
    struct Row {
        const char* name;
        RemoteNoteRecord remote;
        bool hasLocal;
        bool pending;
        std::optional<std::string> acknowledged;
        bool locallyDeleted;
        Kind kind;
        std::string copy;
    };
    RemoteNoteRecord sameContent = remoteOf(local, "milk", 999);
    // Equal times and different bodies: the fingerprint of "milk" orders before "zucchini",
    // and after "apples".
    const std::vector<Row> rows = {
        {"1 locally deleted", remoteOf(local, "x", 300), true, true, {}, true, Kind::ignore, ""},
        {"2 deleted, no local", deletion, false, false, {}, false, Kind::ignore, ""},
        {"3 deleted, no edit", deletion, true, false, {}, false, Kind::remove, ""},
        {"4 deleted, edit", deletion, true, true, {}, false, Kind::remove, "milk"},
        {"5 no local", remoteOf(local, "x", 300), false, true, {}, false, Kind::apply, ""},
        {"6 same content", sameContent, true, true, {}, false, Kind::ignore, ""},
        {"7 no edit", remoteOf(local, "x", 300), true, false, {}, false, Kind::apply, ""},
        {"8 acknowledged", remoteOf(local, "x", 300, "tag-1"), true, true, "tag-1", false,
         Kind::ignore, ""},
        {"9 remote later", remoteOf(local, "x", 201), true, true, "tag-1", false, Kind::apply,
         "milk"},
        {"10 remote earlier", remoteOf(local, "x", 199), true, true, "tag-1", false, Kind::keep,
         "x"},
        {"11 tie, local orders first", remoteOf(local, "zucchini", 200), true, true, "tag-1", false,
         Kind::apply, "milk"},
        {"12 tie, local orders later", remoteOf(local, "apples", 200), true, true, "tag-1", false,
         Kind::keep, "apples"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Note> l = row.hasLocal ? std::optional<Note>(local) : std::nullopt;
        const NoteMergeDecision d =
            NoteSyncMerge::decide(row.remote, l, row.pending, row.acknowledged, row.locallyDeleted);
        EXPECT_EQ(kindOf(d), row.kind);
        EXPECT_EQ(copyBody(d), row.copy);
    }
    (void)localContent;
}

TEST(NoteSyncMergeTable, AppliedRemoteKeepsLocalAudioAndFolder) {
    const Note local = localNote();
    const auto d = NoteSyncMerge::decide(remoteOf(local, "eggs", 300), local, false, {}, false);
    const auto& apply = std::get<NoteMergeDecision::ApplyRemote>(d.value());
    EXPECT_EQ(apply.merged.body, "eggs");
    EXPECT_EQ(apply.merged.audio, local.audio);
    EXPECT_EQ(apply.merged.folderID, local.folderID);
}

TEST(NoteSyncMergeTable, TwoMachinesPickTheSameWinnerOnATie) {
    Note a = localNote();
    Note b = a;
    b.body = "zucchini";
    // Machine A holds a and receives b; machine B holds b and receives a.
    const auto onA = NoteSyncMerge::decide(remoteOf(a, "zucchini", 200), a, true, "t", false);
    const auto onB = NoteSyncMerge::decide(remoteOf(b, "milk", 200), b, true, "t", false);
    EXPECT_TRUE(std::holds_alternative<NoteMergeDecision::ApplyRemote>(onA.value()));
    EXPECT_TRUE(std::holds_alternative<NoteMergeDecision::KeepLocal>(onB.value()));
    EXPECT_EQ(onA.conflictCopy()->id, onB.conflictCopy()->id);
    EXPECT_EQ(onA.conflictCopy()->body, "milk");
}

TEST(NoteSyncMergeTable, EqualFingerprintsDifferentCreationKeepsLocal) {
    Note local = localNote();
    RemoteNoteRecord remote = remoteOf(local, "milk", 200);
    remote.content->createdAt = at(50);
    const auto d = NoteSyncMerge::decide(remote, local, true, "t", false);
    ASSERT_TRUE(std::holds_alternative<NoteMergeDecision::KeepLocal>(d.value()));
    EXPECT_EQ(d.conflictCopy()->createdAt, at(50));
}

TEST(NoteSyncConflictCopy, TitleFolderAndAudio) {
    const Note local = localNote();
    SyncableNote losing = SyncableNote::from(local);
    losing.title = " \n\t ";
    EXPECT_EQ(NoteSyncMerge::conflictCopy(losing, local).title, "Conflict copy");
    losing.title = "  Plan  ";
    const Note copy = NoteSyncMerge::conflictCopy(losing, local);
    EXPECT_EQ(copy.title, "  Plan   (conflict copy)");
    EXPECT_EQ(copy.folderID, local.folderID);
    EXPECT_FALSE(copy.audio.has_value());
    EXPECT_FALSE(NoteSyncMerge::conflictCopy(losing, std::nullopt).folderID.has_value());
}

// The id is SHA-256 over "orlune.note.conflict", the id text, title, body, raw body, updatedAt
// and createdAt (seconds since 1970, shortest round-trip decimal with a fraction) and the pin,
// joined by U+0001; the first 16 bytes with the version nibble 5 and the RFC 4122 variant.
// python3's hashlib computes the expected values from the same inputs; repr() of a float is its
// shortest round-trip text.
std::string pythonConflictID(const SyncableNote& c) {
    const auto script = std::filesystem::temp_directory_path() /
                        ("orlune-conflict-id-" + Uuid::random().uuidString() + ".py");
    {
        std::ofstream out(script);
        out << std::setprecision(17);
        auto lit = [](const std::string& s) {
            std::string r = "bytes([";
            for (unsigned char ch : s) {
                r += std::to_string(ch) + ",";
            }
            return r + "]).decode('utf-8')";
        };
        out << "import hashlib, uuid\n"
            << "parts = ['orlune.note.conflict', " << lit(c.id.uuidString()) << ", " << lit(c.title)
            << ", " << lit(c.body) << ", " << lit(c.rawBody.value_or("")) << ", "
            << "repr(" << c.updatedAt.secondsSinceReferenceDate() << " + 978307200.0), "
            << "repr(" << c.createdAt.secondsSinceReferenceDate() << " + 978307200.0), "
            << (c.pinned ? "'true'" : "'false'") << "]\n"
            << "d = bytearray(hashlib.sha256('\\x01'.join(parts).encode('utf-8')).digest()[:16])\n"
            << "d[6] = (d[6] & 0x0F) | 0x50\n"
            << "d[8] = (d[8] & 0x3F) | 0x80\n"
            << "print(str(uuid.UUID(bytes=bytes(d))).upper())\n";
    }
    const std::string command = "python3 " + script.string();
    std::string result;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 128> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe)) {
            result += buffer.data();
        }
        ::pclose(pipe);
    }
    std::filesystem::remove(script);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) {
        result.pop_back();
    }
    return result;
}

TEST(NoteSyncConflictCopy, IdMatchesAnIndependentComputation) {
    SyncableNote c;
    c.id = *Uuid::parse("5b9e2c10-3f4a-4d6b-8e1f-0a2b3c4d5e6f");
    c.title = "Grüße";
    c.body = "line one\nline two ✓";
    c.createdAt = at(700000000);
    c.updatedAt = at(700000123.25);
    const std::vector<SyncableNote> cases = [&] {
        std::vector<SyncableNote> v{c};
        SyncableNote raw = c;
        raw.rawBody = "spoken";
        raw.pinned = true;
        v.push_back(raw);
        SyncableNote fraction = c;
        fraction.updatedAt = at(0.1);
        fraction.title = "";
        v.push_back(fraction);
        return v;
    }();
    for (const SyncableNote& content : cases) {
        const std::string expected = pythonConflictID(content);
        ASSERT_EQ(expected.size(), 36u) << "python3 did not answer";
        EXPECT_EQ(NoteSyncMerge::conflictCopyID(content).uuidString(), expected);
    }
}

TEST(NoteSyncConflictCopy, IdIsStableAndFollowsEveryInput) {
    SyncableNote c = SyncableNote::from(localNote());
    const Uuid id = NoteSyncMerge::conflictCopyID(c);
    EXPECT_EQ(NoteSyncMerge::conflictCopyID(c), id);
    EXPECT_EQ(id.bytes()[6] >> 4, 5);
    EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80);
    SyncableNote pinned = c;
    pinned.pinned = true;
    EXPECT_NE(NoteSyncMerge::conflictCopyID(pinned), id);
    SyncableNote moved = c;
    moved.updatedAt = at(201);
    EXPECT_NE(NoteSyncMerge::conflictCopyID(moved), id);
}

TEST(NoteSyncConflictCopy, FingerprintJoinsFourFields) {
    SyncableNote c;
    c.title = "t";
    c.body = "b";
    c.pinned = true;
    EXPECT_EQ(NoteSyncMerge::fingerprint(c), std::string("t\x01"
                                                         "b\x01\x01true"));
}

TEST(NoteSyncMergeDecisionValue, ConflictCopyOfEachCase) {
    EXPECT_FALSE(NoteMergeDecision::ignore().conflictCopy().has_value());
    EXPECT_FALSE(NoteMergeDecision::applyRemote(localNote(), std::nullopt).conflictCopy());
    EXPECT_TRUE(NoteMergeDecision::deleteLocal(localNote()).conflictCopy().has_value());
}

} // namespace
} // namespace orlune
