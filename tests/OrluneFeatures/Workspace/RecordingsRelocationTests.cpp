// The recordings an earlier version kept in the caches move, once, into the data folder, with
// the recordings held for an undo still known as held.

#include "OrluneFeatures/Library/HeldNoteRecordings.hpp"
#include "OrluneFeatures/Workspace/RecordingsRelocation.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orlune {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTake = "5A1B2C3D-0000-4000-8000-000000000001.m4a";
constexpr const char* kHeld = "5A1B2C3D-0000-4000-8000-000000000002.m4a";
constexpr const char* kKept = "5A1B2C3D-0000-4000-8000-000000000003.m4a";

TEST(RecordingsRelocationTests, TheCachesRecordingsMoveOnceIntoTheDataFolder) {
    testsupport::TempDirectory root;
    const RecordingsRelocation::Folders folders{
        .formerAudio = root.path() / "cache" / "OrluneAudio",
        .audio = root.path() / "data" / "OrluneAudio",
        .formerKeptUploads = root.path() / "cache" / "OnlineTranscription" / "Kept",
        .keptUploads = root.path() / "data" / "OnlineTranscription" / "Kept",
    };
    fs::create_directories(folders.formerAudio);
    fs::create_directories(folders.formerKeptUploads);
    std::ofstream(folders.formerAudio / kTake) << "take";
    std::ofstream(folders.formerAudio / kHeld) << "deleted, held for its undo";
    std::ofstream(folders.formerKeptUploads / kKept) << "kept upload";
    HeldNoteRecordings(HeldNoteRecordings::fileBeside(folders.formerAudio)).hold(kHeld);
    // A name this version holds already stays held too.
    HeldNoteRecordings(HeldNoteRecordings::fileBeside(folders.audio)).hold(kTake);

    RecordingsRelocation::run(folders);
    EXPECT_TRUE(fs::exists(folders.audio / kTake));
    EXPECT_TRUE(fs::exists(folders.audio / kHeld));
    EXPECT_TRUE(fs::exists(folders.keptUploads / kKept));
    EXPECT_FALSE(fs::exists(folders.formerAudio));
    EXPECT_FALSE(fs::exists(folders.formerKeptUploads));
    EXPECT_FALSE(fs::exists(HeldNoteRecordings::fileBeside(folders.formerAudio)));
    EXPECT_EQ(HeldNoteRecordings(HeldNoteRecordings::fileBeside(folders.audio)).held(),
              (std::vector<std::string>{kTake, kHeld}));

    // Again: nothing left to move, nothing changes.
    RecordingsRelocation::run(folders);
    EXPECT_TRUE(fs::exists(folders.audio / kTake));
}

} // namespace
} // namespace orlune
