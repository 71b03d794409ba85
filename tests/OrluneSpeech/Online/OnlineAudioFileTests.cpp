#include "Core/Async/Cancellation.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/OnlineAudioChunkWriter.hpp"
#include "OrluneSpeech/Online/OnlineAudioFile.hpp"
#include "OrluneSpeech/Online/OnlineWaveEncoder.hpp"
#include "tests/OrluneSpeech/Online/OnlineFixtures.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace orlune {
namespace {

using Error = OnlineTranscriptionError;
using Kind = OnlineTranscriptionError::Kind;
using P = OnlineTranscriptionProvider;
using testsupport::makeAudio;
using testsupport::TempDirectory;
using testsupport::writeSilentWav;
using testsupport::writeWav;

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

Kind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no OnlineTranscriptionError";
    return Kind::incompleteTranscription;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OnlineWaveEncoder, HeaderFigures) {
    const auto empty = OnlineWaveEncoder::header(0);
    const std::vector<std::uint8_t> e(empty.begin(), empty.end());
    EXPECT_EQ(std::string(e.begin(), e.begin() + 4), "RIFF");
    EXPECT_EQ(le32(e, 4), 36U);
    EXPECT_EQ(std::string(e.begin() + 8, e.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(e, 16), 16U);
    EXPECT_EQ(e[20] | (e[21] << 8), 1); // integer PCM
    EXPECT_EQ(e[22] | (e[23] << 8), 1); // one channel
    EXPECT_EQ(le32(e, 24), 16000U);
    EXPECT_EQ(le32(e, 28), 32000U);
    EXPECT_EQ(e[32] | (e[33] << 8), 2);
    EXPECT_EQ(e[34] | (e[35] << 8), 16);
    EXPECT_EQ(std::string(e.begin() + 36, e.begin() + 40), "data");
    EXPECT_EQ(le32(e, 40), 0U);
    const auto second = OnlineWaveEncoder::header(32000);
    EXPECT_EQ(le32({second.begin(), second.end()}, 4), 32036U);
}

TEST(OnlineAudioFile, TypesComeFromTheExtension) {
    const TempDirectory folder;
    const auto upper = folder.path() / "take.M4A";
    makeAudio(upper, "sine=f=440:r=16000", 1);
    const OnlineAudioFile read =
        runBlocking(OnlineAudioFile::read(upper, P::openAICompatible, 3600));
    EXPECT_EQ(read.fileExtension, "m4a");
    EXPECT_EQ(read.mimeType, "audio/mp4");
    EXPECT_EQ(read.data, fileBytes(upper)) << "sent as it is";

    for (const std::string name : {"take.aac", "take", "take.txt"}) {
        EXPECT_EQ(kindOf([&] {
                      runBlocking(
                          OnlineAudioFile::read(folder.path() / name, P::openAICompatible, 3600));
                  }),
                  Kind::unsupportedAudio)
            << name << ": refused before anything is opened";
    }
    EXPECT_EQ(OnlineAudioFile::mimeTypes().size(), 7U);
    EXPECT_EQ(OnlineAudioFile::mimeTypes().at("mp3"), "audio/mpeg");
    EXPECT_EQ(OnlineAudioFile::mimeTypes().at("flac"), "audio/flac");
}

TEST(OnlineAudioFile, AzureMAIGetsWavForFormatsItDoesNotTake) {
    const TempDirectory folder;
    const auto m4a = folder.path() / "take.m4a";
    makeAudio(m4a, "sine=f=440:r=44100", 2);
    const OnlineAudioFile converted = runBlocking(OnlineAudioFile::read(m4a, P::azureMAI, 3600));
    EXPECT_EQ(converted.fileExtension, "wav");
    EXPECT_EQ(converted.mimeType, "audio/wav");
    ASSERT_GT(converted.data.size(), 44U);
    EXPECT_EQ(std::string(converted.data.begin(), converted.data.begin() + 4), "RIFF");
    EXPECT_EQ(le32(converted.data, 40), converted.data.size() - 44);
    // Two seconds at 16 kHz mono, give or take the decoder's edges.
    EXPECT_NEAR(static_cast<double>(converted.data.size() - 44) / 32000, 2.0, 0.1);
}

TEST(OnlineAudioFile, SizeLimits) {
    const TempDirectory folder;
    // A WAV of exactly the OpenAI-compatible limit is taken; one byte more is not.
    const auto exact = folder.path() / "exact.wav";
    writeWav(exact, std::vector<std::uint8_t>(25'000'000 - 44, 0));
    EXPECT_EQ(OnlineAudioFile::fileSize(exact), 25'000'000);
    EXPECT_EQ(runBlocking(OnlineAudioFile::read(exact, P::openAICompatible, 3600)).data.size(),
              25'000'000U);
    const auto over = folder.path() / "over.wav";
    writeWav(over, std::vector<std::uint8_t>(25'000'000 - 44 + 2, 0));
    EXPECT_EQ(kindOf([&] { runBlocking(OnlineAudioFile::read(over, P::openAICompatible, 3600)); }),
              Kind::audioTooLarge);
    EXPECT_EQ(kindOf([&] { OnlineAudioFile::readBytes(exact, 24'999'999); }), Kind::audioTooLarge);

    const auto empty = folder.path() / "empty.wav";
    std::ofstream(empty).close();
    EXPECT_EQ(kindOf([&] { OnlineAudioFile::fileSize(empty); }), Kind::unreadableAudio);
    EXPECT_EQ(kindOf([&] { OnlineAudioFile::fileSize(folder.path() / "missing.wav"); }),
              Kind::unreadableAudio);
    const auto fifo = folder.path() / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(kindOf([&] { OnlineAudioFile::fileSize(fifo); }), Kind::unreadableAudio)
        << "a pipe is never waited on";
}

TEST(OnlineAudioFile, DurationChecks) {
    const TempDirectory folder;
    const auto hour = folder.path() / "hour.flac";
    makeAudio(hour, "anullsrc=r=16000:cl=mono", 3600);
    EXPECT_NEAR(OnlineAudioFile::checkDuration(hour, 3600), 3600, 0.01);
    const auto longer = folder.path() / "longer.flac";
    makeAudio(longer, "anullsrc=r=16000:cl=mono", 3601);
    EXPECT_EQ(kindOf([&] { OnlineAudioFile::checkDuration(longer, 3600); }), Kind::audioTooLong);
    const auto recorded = folder.path() / "recorded.flac";
    makeAudio(recorded, "anullsrc=r=16000:cl=mono", 3604);
    EXPECT_NO_THROW(OnlineAudioFile::checkDuration(recorded, 3605));

    const auto text = folder.path() / "notes.wav";
    std::ofstream(text) << "not audio at all, only words\n";
    EXPECT_EQ(kindOf([&] { OnlineAudioFile::checkDuration(text, 3600); }), Kind::unreadableAudio);
    const auto video = folder.path() / "video.mp4";
    ASSERT_EQ(testsupport::SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                "testsrc=size=32x32:rate=5", "-t", "1", "-an",
                                                video.string()}),
              0);
    EXPECT_EQ(kindOf([&] { OnlineAudioFile::checkDuration(video, 3600); }), Kind::unsupportedAudio);
    const auto headerOnly = folder.path() / "header.wav";
    writeWav(headerOnly, {});
    EXPECT_EQ(kindOf([&] { OnlineAudioFile::checkDuration(headerOnly, 3600); }),
              Kind::unreadableAudio);
}

TEST(OnlineWaveEncoder, ConversionLimitsAndFailures) {
    const TempDirectory folder;
    const auto headerOnly = folder.path() / "header.wav";
    writeWav(headerOnly, {});
    const auto ignore = [](std::span<const std::uint8_t>) {};
    EXPECT_EQ(kindOf([&] { OnlineWaveEncoder::encodePCM(headerOnly, 3600, ignore); }),
              Kind::unreadableAudio)
        << "nothing converted";

    const auto two = folder.path() / "two.wav";
    writeSilentWav(two, 2);
    std::size_t handed = 0;
    EXPECT_EQ(kindOf([&] {
                  OnlineWaveEncoder::encodePCM(
                      two, 1, [&](std::span<const std::uint8_t> pcm) { handed += pcm.size(); });
              }),
              Kind::audioTooLong);
    EXPECT_LE(handed, 32000U) << "what fits the budget was handed over, no more";
    EXPECT_GT(handed, 0U);

    EXPECT_EQ(kindOf([&] {
                  OnlineWaveEncoder::encodePCM(two, 3600, [](std::span<const std::uint8_t>) {
                      throw std::runtime_error("disk full");
                  });
              }),
              Kind::unreadableAudio)
        << "a failing consumer is an unreadable conversion";

    std::vector<std::uint8_t> collected(100, 1);
    EXPECT_EQ(
        kindOf([&] { OnlineWaveEncoder::append(std::vector<std::uint8_t>(57), collected, 200); }),
        Kind::audioTooLarge);
    EXPECT_EQ(collected.size(), 100U);
    OnlineWaveEncoder::append(std::vector<std::uint8_t>(56), collected, 200);
    EXPECT_EQ(collected.size(), 156U);
}

// ---- The chunk writer ---------------------------------------------------------------------

OnlineTranscriptionCapabilities openAI() {
    return capabilities(P::openAICompatible);
}

// `seconds` of a loud 300 Hz tone as PCM bytes.
std::vector<std::uint8_t> tone(double seconds, double amplitude = 8000) {
    const auto samples = static_cast<std::size_t>(seconds * 16000);
    std::vector<std::uint8_t> pcm(samples * 2);
    for (std::size_t i = 0; i < samples; ++i) {
        const auto v = static_cast<std::int16_t>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * 300 * static_cast<double>(i) / 16000)));
        pcm[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        pcm[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    return pcm;
}

TEST(OnlineAudioChunkWriter, PartSizesOfBothProviders) {
    const TempDirectory folder;
    EXPECT_EQ(OnlineAudioChunkWriter(folder.path(), openAI()).maximumPCMBytes(), 19'200'000);
    EXPECT_EQ(OnlineAudioChunkWriter(folder.path(), capabilities(P::azureMAI)).maximumPCMBytes(),
              230'368'000);
    EXPECT_EQ(OnlineAudioChunkWriter(folder.path(), {1001, 600, {}}).maximumPCMBytes(), 956)
        << "room for the header, whole samples";
}

TEST(OnlineAudioChunkWriter, SilenceIsCutAtTheEarliestWindowOfTheLastTenSeconds) {
    const TempDirectory folder;
    OnlineAudioChunkWriter writer(folder.path(), openAI());
    // Fed in pieces, as the decoder hands them over.
    const std::vector<std::uint8_t> piece(1'000'000, 0);
    for (int i = 0; i < 19; ++i) {
        writer.append(piece);
    }
    writer.append(std::vector<std::uint8_t>(200'001, 0));
    ASSERT_EQ(writer.files().size(), 1U);
    EXPECT_EQ(writer.files()[0].filename(), "0.wav");
    EXPECT_EQ(std::filesystem::file_size(writer.files()[0]), 18'883'200U + 44);
    EXPECT_EQ(writer.pendingBytes(), 316'801);
    const auto bytes = fileBytes(writer.files()[0]);
    EXPECT_EQ(le32(bytes, 40), 18'883'200U);
    EXPECT_EQ(le32(bytes, 4), 18'883'236U);
    struct stat info {};
    ASSERT_EQ(::stat(writer.files()[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST(OnlineAudioChunkWriter, SpeechIsCutInTheQuietestWindowNearTheLimit) {
    const TempDirectory folder;
    // A 20 s limit: 640,000 bytes. Speech-like tone with a quiet 0.2 s gap 4 s before the limit
    // and a fainter (but not quiet enough) stretch later.
    const OnlineTranscriptionCapabilities limits{640'044, 20, {}};
    std::vector<std::uint8_t> pcm = tone(25);
    const std::size_t quietStart = 16 * 32000; // 512,000: a window start (640,000 - 20 × 6,400)
    std::fill(pcm.begin() + quietStart, pcm.begin() + quietStart + 6400, 0);
    // Soft but above the quiet threshold.
    const auto soft = tone(0.2, 200);
    std::copy(soft.begin(), soft.end(), pcm.begin() + 18 * 32000);
    OnlineAudioChunkWriter writer(folder.path(), limits);
    EXPECT_EQ(writer.maximumPCMBytes(), 640'000);
    writer.append(pcm);
    writer.finish();
    ASSERT_EQ(writer.files().size(), 2U);
    EXPECT_EQ(std::filesystem::file_size(writer.files()[0]), quietStart + 3200 + 44)
        << "cut in the middle of the quiet window";
    EXPECT_EQ(std::filesystem::file_size(writer.files()[1]), pcm.size() - quietStart - 3200 + 44);
    // The two parts hold the audio, byte for byte, in order.
    auto first = fileBytes(writer.files()[0]);
    auto second = fileBytes(writer.files()[1]);
    first.erase(first.begin(), first.begin() + 44);
    first.insert(first.end(), second.begin() + 44, second.end());
    EXPECT_EQ(first, pcm);
}

TEST(OnlineAudioChunkWriter, LoudAudioIsCutExactlyAtTheLimit) {
    const TempDirectory folder;
    const OnlineTranscriptionCapabilities limits{640'044, 20, {}};
    OnlineAudioChunkWriter writer(folder.path(), limits);
    writer.append(tone(41));
    writer.finish();
    ASSERT_EQ(writer.files().size(), 3U);
    EXPECT_EQ(std::filesystem::file_size(writer.files()[0]), 640'044U);
    EXPECT_EQ(std::filesystem::file_size(writer.files()[1]), 640'044U);
    EXPECT_EQ(std::filesystem::file_size(writer.files()[2]), 32'044U);
}

TEST(OnlineAudioChunkWriter, ExactlyOnePartIsWrittenWhole) {
    const TempDirectory folder;
    const OnlineTranscriptionCapabilities limits{640'044, 20, {}};
    OnlineAudioChunkWriter writer(folder.path(), limits);
    writer.append(std::vector<std::uint8_t>(640'000, 0));
    EXPECT_TRUE(writer.files().empty()) << "a pending part of exactly the limit is not split";
    writer.finish();
    ASSERT_EQ(writer.files().size(), 1U);
    EXPECT_EQ(std::filesystem::file_size(writer.files()[0]), 640'044U);
    writer.finish();
    EXPECT_EQ(writer.files().size(), 1U) << "nothing pending, nothing written";
}

TEST(OnlineAudioChunkWriter, PartsAreNumberedInWritingOrder) {
    const TempDirectory folder;
    // Tiny parts (below one window they are cut at the limit).
    OnlineAudioChunkWriter writer(folder.path(), {1044, 600, {}});
    writer.append(std::vector<std::uint8_t>(11'500, 0));
    writer.finish();
    ASSERT_EQ(writer.files().size(), 12U);
    for (std::size_t i = 0; i < writer.files().size(); ++i) {
        EXPECT_EQ(writer.files()[i], folder.path() / (std::to_string(i) + ".wav"));
    }
    EXPECT_EQ(writer.files()[10].filename(), "10.wav");
}

TEST(OnlineAudioChunkWriter, AFailedWriteKeepsThePendingAudio) {
    const TempDirectory folder;
    OnlineAudioChunkWriter writer(folder.path() / "gone", {1044, 600, {}});
    EXPECT_THROW(writer.append(std::vector<std::uint8_t>(1500, 0)), std::system_error);
    EXPECT_TRUE(writer.files().empty());
    EXPECT_EQ(writer.pendingBytes(), 1001) << "the part that could not be written is kept";
}

TEST(OnlineAudioChunkWriter, StopsWhenCancelled) {
    const TempDirectory folder;
    std::stop_source stop;
    OnlineAudioChunkWriter writer(folder.path(), {1044, 600, {}}, stop.get_token());
    writer.append(std::vector<std::uint8_t>(1500, 0));
    EXPECT_EQ(writer.files().size(), 1U);
    stop.request_stop();
    EXPECT_THROW(writer.append(std::vector<std::uint8_t>(1500, 0)), Cancelled);
    EXPECT_THROW(writer.finish(), Cancelled);
    EXPECT_EQ(writer.files().size(), 1U) << "a part already written stays";
}

} // namespace
} // namespace orlune
