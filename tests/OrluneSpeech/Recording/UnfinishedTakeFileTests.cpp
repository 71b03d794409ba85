// The file a take's writer leaves when its process dies, completed into the take's own file.

#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "OrluneSpeech/Audio/AudioFileError.hpp"
#include "OrluneSpeech/Recording/UnfinishedTakeFile.hpp"
#include "tests/Support/Audio/AudioFileProbe.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace orlune {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTake = "5A1B2C3D-0000-4000-8000-000000000001.m4a";

// What a writer killed after `seconds` of a tone leaves, cut `cut` bytes short of its end
// (a kill in the middle of writing a fragment).
fs::path unfinishedTake(const fs::path& folder, double seconds, std::uintmax_t cut) {
    AacFileWriter writer(folder / kTake);
    const auto frames = static_cast<std::uint32_t>(seconds * 16000);
    auto buffer = PCMBuffer::make(AacFileWriter::processingFormat(), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        buffer->floatChannel(0)[i] =
            0.4F * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / 16000.0));
    }
    writer.write(*buffer);
    fs::path partial;
    for (const auto& entry : fs::directory_iterator(folder)) {
        partial = entry.path();
    }
    const fs::path left = folder / ("." + std::string(kTake) + ".tmp-00000000000000aa");
    fs::copy_file(partial, left);
    fs::resize_file(left, fs::file_size(left) - cut);
    return left;
}

TEST(UnfinishedTakeFileTests, OnlyAWritersTemporaryNameStandsForATake) {
    EXPECT_EQ(UnfinishedTakeFile::takeFilename("." + std::string(kTake) + ".tmp-0123456789abcdef"),
              std::optional<std::string>(kTake));
    for (const std::string& name :
         {std::string(kTake), "." + std::string(kTake),
          ".moving-" + std::string(kTake) + ".tmp-0123456789abcdef",
          std::string(".take.m4a.tmp-0123456789abcdef"),
          std::string(".5a1b2c3d-0000-4000-8000-000000000001.m4a.tmp-01")}) {
        EXPECT_EQ(UnfinishedTakeFile::takeFilename(name), std::nullopt) << name;
    }
}

// Whatever decodes comes back, into the take's own private file; the fragment the kill cut
// short ends the audio.
TEST(UnfinishedTakeFileTests, TheAudioUpToTheLastWholeFragmentBecomesTheTakesFile) {
    const fs::path folder = testsupport::SpeechFixtures::scratchFolder("unfinished-take");
    for (const std::uintmax_t cut : {std::uintmax_t{0}, std::uintmax_t{700}}) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path left = unfinishedTake(folder, 4.2, cut);
        const double seconds = UnfinishedTakeFile::complete(left, folder / kTake);
        EXPECT_GE(seconds, 2.5);
        EXPECT_LE(seconds, 4.2);
        EXPECT_FALSE(fs::exists(left));
        const auto probe = testsupport::AudioFileProbe::read(folder / kTake);
        ASSERT_TRUE(probe);
        EXPECT_NEAR(probe->decodedSeconds, seconds, 0.1);
        EXPECT_NEAR(probe->containerSeconds, seconds, 0.1);
        EXPECT_NEAR(probe->rms, 0.4 / std::sqrt(2.0), 0.05);
        struct stat info {};
        ASSERT_EQ(::stat((folder / kTake).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
    }
    fs::remove_all(folder);
}

// Nothing is ever replaced, and a file with no audio in it is left as it is.
TEST(UnfinishedTakeFileTests, AnExistingTakeIsNotReplacedAndNoAudioWritesNothing) {
    const fs::path folder = testsupport::SpeechFixtures::scratchFolder("unfinished-refused");
    fs::create_directories(folder);
    const fs::path left = unfinishedTake(folder, 2.5, 0);
    std::ofstream(folder / kTake) << "the take's own file";
    EXPECT_THROW(UnfinishedTakeFile::complete(left, folder / kTake), AudioFileError);
    EXPECT_TRUE(fs::exists(left));

    const fs::path empty = folder / ("." + std::string(kTake) + ".tmp-00000000000000bb");
    std::ofstream(empty) << "no audio here";
    fs::remove(folder / kTake);
    EXPECT_EQ(UnfinishedTakeFile::complete(empty, folder / kTake), 0.0);
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_FALSE(fs::exists(folder / kTake));
    fs::remove_all(folder);
}

} // namespace
} // namespace orlune
