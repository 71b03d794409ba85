#include "Core/Audio/TakeTranscripts.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;

// A take's words replace each other whole, private, beside its recording; another take's words
// are their own; once removed, nothing is left.
TEST(TakeTranscriptsTests, ATakesWordsAreKeptWholeAndPrivateUntilRemoved) {
    testsupport::TempDirectory folder;
    TakeTranscripts words(folder.path());
    const Uuid take = Uuid::random();
    const Uuid other = Uuid::random();
    EXPECT_EQ(words.read(take), std::nullopt);
    words.keep(take, "first");
    words.keep(take, "first and second \u00e9");
    words.keep(other, "another take");
    EXPECT_EQ(words.read(take), "first and second \u00e9");
    EXPECT_EQ(TakeTranscripts(folder.path()).read(other), "another take")
        << "another process reads what this one kept";
    struct stat info {};
    ASSERT_EQ(::stat((folder.path() / TakeTranscripts::filename(take)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 2)
        << "no temporary file is left";
    words.remove(take);
    words.remove(other);
    EXPECT_EQ(words.read(take), std::nullopt);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 0);
}

TEST(TakeTranscriptsTests, OnlyItsOwnNamesAreTakenForWords) {
    const Uuid take = Uuid::random();
    EXPECT_EQ(TakeTranscripts::takeOf(TakeTranscripts::filename(take)), take);
    for (const std::string& name : std::vector<std::string>{
             take.uuidString() + ".m4a", take.uuidString() + ".words",
             "." + take.uuidString() + ".words.tmp-0123456789abcdef", ".not-a-uuid.words",
             "." + take.uuidString() + ".m4a.tmp-0123456789abcdef"}) {
        EXPECT_EQ(TakeTranscripts::takeOf(name), std::nullopt) << name;
    }
}

// A folder that cannot be written loses the words, not the take: nothing throws.
TEST(TakeTranscriptsTests, AFolderThatIsNotThereKeepsNothingAndThrowsNothing) {
    testsupport::TempDirectory folder;
    TakeTranscripts words(folder.path() / "missing");
    const Uuid take = Uuid::random();
    words.keep(take, "lost");
    EXPECT_EQ(words.read(take), std::nullopt);
    words.remove(take);
}

} // namespace
} // namespace orlune
