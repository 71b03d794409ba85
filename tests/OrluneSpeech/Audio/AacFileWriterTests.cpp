#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "OrluneSpeech/Audio/AudioFileError.hpp"
#include "OrluneSpeech/Audio/FfmpegLog.hpp"
#include "tests/Support/Audio/AudioFileProbe.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>

namespace orlune {
namespace {

PCMBuffer sine(std::uint32_t frames, std::uint64_t start) {
    auto buffer = PCMBuffer::make(AacFileWriter::processingFormat(), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        buffer->floatChannel(0)[i] =
            0.5F * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 *
                                               static_cast<double>(start + i) / 16000.0));
    }
    return std::move(*buffer);
}

TEST(AacFileWriterTests, WritesSixteenKilohertzMonoAacOfTheWrittenLength) {
    const auto folder = testsupport::SpeechFixtures::scratchFolder("aac-writer");
    const auto path = folder / "take.m4a";
    {
        AacFileWriter writer(path);
        std::uint64_t written = 0;
        // Odd sizes exercise the encoder's frame queue and the short last frame.
        for (std::uint32_t size : {1365U, 1366U, 1365U, 4096U, 777U}) {
            writer.write(sine(size, written));
            written += size;
        }
        for (int i = 0; i < 5; ++i) {
            writer.write(sine(4000, written));
            written += 4000;
        }
        EXPECT_EQ(writer.framesWritten(), static_cast<std::int64_t>(written));
        EXPECT_FALSE(std::filesystem::exists(path)); // only the private temporary so far
        writer.close();
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    const auto probe = testsupport::AudioFileProbe::read(path);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->codec, "aac");
    EXPECT_EQ(probe->sampleRate, 16000);
    EXPECT_EQ(probe->channels, 1);
    const double seconds = (1365 + 1366 + 1365 + 4096 + 777 + 5 * 4000) / 16000.0;
    EXPECT_NEAR(probe->decodedSeconds, seconds, 0.1);
    EXPECT_NEAR(probe->containerSeconds, seconds, 0.1);
    EXPECT_NEAR(probe->rms, 0.5 / std::sqrt(2.0), 0.05);
}

// While a take is written, its file already plays up to its last fragment (about a second):
// what a process that dies mid-take leaves is audio, not bytes without an index.
TEST(AacFileWriterTests, WhileATakeIsWrittenItsFilePlaysUpToItsLastFragment) {
    const auto folder = testsupport::SpeechFixtures::scratchFolder("aac-fragments");
    const auto path = folder / "take.m4a";
    AacFileWriter writer(path);
    std::uint64_t written = 0;
    for (int i = 0; i < 35; ++i) {
        writer.write(sine(1600, written));
        written += 1600;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    const auto copy = folder / "copy.m4a";
    std::filesystem::copy_file(files.front(), copy);
    const auto partial = testsupport::AudioFileProbe::read(copy);
    ASSERT_TRUE(partial) << "the unfinished file does not play";
    EXPECT_GE(partial->decodedSeconds, 2.5);
    EXPECT_LE(partial->decodedSeconds, 3.5);
    EXPECT_NEAR(partial->rms, 0.5 / std::sqrt(2.0), 0.05);
    std::filesystem::remove(copy);
    writer.close();
    const auto whole = testsupport::AudioFileProbe::read(path);
    ASSERT_TRUE(whole);
    EXPECT_NEAR(whole->decodedSeconds, 3.5, 0.1);
    EXPECT_NEAR(whole->containerSeconds, 3.5, 0.1);
}

// What FFmpeg logs at warning level or above while it is listened to.
std::mutex heardLock;
std::vector<std::string> heard;

void listen(void*, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_WARNING) {
        return;
    }
    // Measured first, so the line is kept whole and never points into this frame.
    va_list measuring;
    va_copy(measuring, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (size < 0) {
        return;
    }
    std::string line(static_cast<std::size_t>(size), '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    std::lock_guard guard(heardLock);
    heard.push_back(std::move(line));
}

// A take's file is written without a word from the library: nothing to warn about (the muxer
// once warned on every take that it had no name to check the extension of).
TEST(AacFileWriterTests, WritingATakeMakesTheLibraryWarnOfNothing) {
    ffmpeg::quietLibraryLog();
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(&listen);
    {
        const auto folder = testsupport::SpeechFixtures::scratchFolder("aac-quiet");
        AacFileWriter writer(folder / "take.m4a");
        writer.write(sine(16000, 0));
        writer.close();
    }
    av_log_set_callback(&av_log_default_callback);
    av_log_set_level(level);
    std::lock_guard guard(heardLock);
    EXPECT_TRUE(heard.empty()) << heard.front();
}

TEST(AacFileWriterTests, RefusesOtherFormatsAndLeavesNothingWhenAbandoned) {
    const auto folder = testsupport::SpeechFixtures::scratchFolder("aac-writer-abandon");
    {
        AacFileWriter writer(folder / "take.m4a");
        auto stereo = PCMBuffer::make(AudioFormat::float32(16000, 2), 16);
        EXPECT_THROW(writer.write(*stereo), AudioFileError);
        writer.write(sine(1600, 0));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0);
    EXPECT_THROW(AacFileWriter(folder / "missing" / "take.m4a"), AudioFileError);
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Whoever can write the folder swaps a link to another file of the user's in for the temporary
// file the moment it appears. The writer never opens that name again, so the other file stays
// as it was, and it never moves the link into place: the take fails instead.
TEST(AacFileWriterTests, ASwappedTemporaryFileCannotRedirectTheWrite) {
    const auto folder = testsupport::SpeechFixtures::scratchFolder("aac-writer-swap");
    const auto takes = folder / "takes";
    const auto aside = folder / "aside";
    std::filesystem::create_directory(takes);
    std::filesystem::create_directory(aside);
    const auto victim = folder / "notes.txt";
    std::ofstream(victim) << "precious";

    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, takes.c_str(), IN_CREATE), 0);
    std::promise<void> swapped;
    std::future<void> swapDone = swapped.get_future();
    std::thread attacker([&] {
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        if (got > 0) {
            const auto* created = reinterpret_cast<const inotify_event*>(events);
            const auto link = aside / "link";
            if (::symlink(victim.c_str(), link.c_str()) == 0) {
                std::filesystem::rename(link, takes / created->name);
            }
        }
        swapped.set_value();
    });

    std::unique_ptr<AacFileWriter> writer;
    try {
        writer = std::make_unique<AacFileWriter>(takes / "take.m4a");
    } catch (const AudioFileError&) {
    }
    // A hang guard only: the swap follows the temporary file's creation at once.
    const bool swappedInTime =
        swapDone.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!swappedInTime) {
        ::close(::open((takes / "unblock").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    }
    attacker.join();
    ::close(watch);
    ASSERT_TRUE(swappedInTime);
    ASSERT_TRUE(writer);
    writer->write(sine(16000, 0));
    EXPECT_THROW(writer->close(), AudioFileError);

    EXPECT_TRUE(contents(victim) == "precious") << "the other file was written over";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(takes / "take.m4a")));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace orlune
