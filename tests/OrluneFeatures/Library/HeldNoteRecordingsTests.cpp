#include "Core/Audio/AudioFileStore.hpp"
#include "OrluneFeatures/Library/HeldNoteRecordings.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace orlune {
namespace {

std::string recordingName() {
    return AudioFileStore(std::filesystem::path("/unused")).makeFilename(Uuid::random());
}

// The names outlive the process that held them, and only names of recordings are kept: a line
// that is anything else (edited by hand, or a path) never reaches the removal at the next start.
TEST(HeldNoteRecordingsTests, NamesOutliveTheProcessAndOnlyRecordingNamesAreKept) {
    const testsupport::TempDirectory folder("held-recordings");
    const std::filesystem::path file =
        HeldNoteRecordings::fileBeside(folder.path() / "caches" / "OrluneAudio");
    EXPECT_EQ(file, folder.path() / "caches" / "held-note-recordings");
    const std::string first = recordingName();
    const std::string second = recordingName();
    {
        HeldNoteRecordings held(file);
        EXPECT_TRUE(held.held().empty());
        held.hold(first);
        held.hold("../notes.sqlite");
        held.hold(second);
        held.hold(first);
        EXPECT_EQ(held.held(), (std::vector<std::string>{first, second}));
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    std::ofstream(file, std::ios::app) << "/etc/passwd\n"
                                       << "a.m4a\n";
    HeldNoteRecordings again(file);
    EXPECT_EQ(again.held(), (std::vector<std::string>{first, second}));
    again.release(first);
    EXPECT_EQ(HeldNoteRecordings(file).held(), std::vector<std::string>{second});
    again.release(std::vector<std::string>{second, recordingName()});
    EXPECT_TRUE(HeldNoteRecordings(file).held().empty());
}

} // namespace
} // namespace orlune
