// Real recognition with PocketSphinx and Debian's US-English model.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"
#include "OrluneSpeech/System/PocketSphinxAnalyzer.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <sphinxbase/err.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>

namespace orlune {
namespace {

using testsupport::SpeechFixtures;

// Reads headerless 16-bit samples in the machine's own byte order. The division drops an odd last
// byte, so 5 bytes give 2 samples. A file that can't be opened gives an empty vector instead of an
// error, which is why the tests check that the recording exists first.
std::vector<std::int16_t> readRaw(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Stands in for the question whether speech access is allowed; the transcriber takes it as a
// function and gets the answer as a Task.
Task<bool> granted() {
    co_return true;
}
Task<bool> refused() {
    co_return false;
}

class SystemRecognitionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = SpeechFixtures::scratchFolder("system-recognition");
        goForwardWav_ = folder_ / "goforward.wav";
        // Raw audio has no header, so sox must be told the rate, the sample format and the channel
        // count. The WAV is made once and shared by the tests of this suite.
        ASSERT_EQ(SpeechFixtures::run({"sox", "-t", "raw", "-r", "16000", "-e", "signed", "-b",
                                       "16", "-c", "1", SpeechFixtures::kGoForward.string(),
                                       goForwardWav_.string()}),
                  0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    // Blocks until the transcript is there; a failure inside the task comes out of runBlocking as
    // an exception, which the failure tests catch. The locale goes in as written, without being
    // tidied here.
    std::string transcribe(const std::filesystem::path& file, const std::string& locale = "en-US",
                           SystemAudioFileTranscriber::SpeechAccess access = granted) {
        SystemAudioFileTranscriber transcriber(runtime_, std::move(access));
        return runBlocking(transcriber.transcribe(file, locale, {}));
    }

    static inline std::filesystem::path folder_;
    static inline std::filesystem::path goForwardWav_;
    // GoogleTest makes a new fixture object for each test, so each has its own runtime, while the
    // static folder and WAV above are shared.
    std::shared_ptr<const SystemSpeechRuntime> runtime_ = std::make_shared<PocketSphinxRuntime>();
};

TEST_F(SystemRecognitionTest, AnalyzerHearsGoForwardWithVolatileResultsFirst) {
    ASSERT_TRUE(std::filesystem::exists(SpeechFixtures::kGoForward))
        << "pocketsphinx-testdata is not installed";
    PocketSphinxAnalyzer analyzer(PocketSphinxModel::debian());
    const std::vector<std::int16_t> samples = readRaw(SpeechFixtures::kGoForward);
    std::vector<SpeechAnalyzerResult> results;
    // 1600 samples are 100 ms at 16 kHz. The min shortens the last piece: 4000 samples would go in
    // as 1600, 1600 and 800.
    for (std::size_t at = 0; at < samples.size(); at += 1600) {
        const auto chunk =
            std::span(samples).subspan(at, std::min<std::size_t>(1600, samples.size() - at));
        for (auto& r : analyzer.analyze(chunk)) {
            results.push_back(std::move(r));
        }
    }
    // Words still open after the last piece come out only here, so these results are added behind
    // those from analyze, in the order they were heard.
    for (auto& r : analyzer.finish()) {
        results.push_back(std::move(r));
    }
    EXPECT_TRUE(analyzer.finish().empty()); // finishing again gives nothing
    ASSERT_FALSE(results.empty());
    // An unfinished guess has to arrive before the first final text, or a live take would show
    // nothing while someone speaks.
    EXPECT_FALSE(results.front().isFinal);
    const auto final = std::find_if(results.begin(), results.end(),
                                    [](const SpeechAnalyzerResult& r) { return r.isFinal; });
    ASSERT_NE(final, results.end());
    // Only one word is looked for, so a slip elsewhere in the sentence doesn't fail the test.
    EXPECT_NE(final->text.find("forward"), std::string::npos) << final->text;
}

// The library keeps one log stream for the whole process, and a decoder given a log file closes
// the stream before opening its own: a take starting while a file is being decoded would pull
// the stream from under the other decoder. Decoders must leave the library without a stream.
// The runtime's decoder is built once and serves take after take: a take abandoned in the
// middle of an utterance leaves nothing behind in the next, which hears the recording whole.
TEST_F(SystemRecognitionTest, TheDecoderIsReusedAndAResetTakeLeavesNothingBehind) {
    ASSERT_TRUE(std::filesystem::exists(SpeechFixtures::kGoForward))
        << "pocketsphinx-testdata is not installed";
    const std::vector<std::int16_t> samples = readRaw(SpeechFixtures::kGoForward);
    // Joins the final texts with single spaces and skips the volatile ones, which would repeat
    // words. It doesn't call finish, so an utterance can be left open on purpose. `upTo` must not
    // go past the end of the samples.
    const auto hear = [&](SpeechAnalyzer& analyzer, std::size_t upTo) {
        std::string heard;
        for (std::size_t at = 0; at < upTo; at += 1600) {
            const auto chunk =
                std::span(samples).subspan(at, std::min<std::size_t>(1600, upTo - at));
            for (const auto& r : analyzer.analyze(chunk)) {
                if (r.isFinal) {
                    heard += (heard.empty() ? "" : " ") + r.text;
                }
            }
        }
        return heard;
    };
    // The complete take: whatever finish still gives is added to the texts heard on the way.
    const auto whole = [&](SpeechAnalyzer& analyzer) {
        std::string heard = hear(analyzer, samples.size());
        for (const auto& r : analyzer.finish()) {
            heard += (heard.empty() ? "" : " ") + r.text;
        }
        return heard;
    };
    const auto runtime = std::make_shared<PocketSphinxRuntime>();
    std::string first;
    {
        const auto analyzer = runtime->makeAnalyzer("en-US", true);
        // The block's end gives the analyzer back, which is what makes the idle count 1 below.
        first = whole(*analyzer);
    }
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(runtime->idleAnalyzers(), 1u);
    {
        // Abandoned a third of the way in, without its finish.
        const auto abandoned = runtime->makeAnalyzer("en-US", true);
        // The idle decoder was handed out again; had a new one been built, the first would still
        // be counted here.
        EXPECT_EQ(runtime->idleAnalyzers(), 0u);
        hear(*abandoned, samples.size() / 3);
    }
    // The time is only printed, not checked, so a slow machine doesn't fail the test.
    const auto start = std::chrono::steady_clock::now();
    const auto again = runtime->makeAnalyzer("en-US", true);
    const auto took = std::chrono::steady_clock::now() - start;
    // Any audio or words left from the abandoned third would change this text, so it is compared
    // with the first hearing and not just searched for a word.
    EXPECT_EQ(whole(*again), first);
    // `again` is still held here. Had it been built anew, the abandoned decoder would be waiting
    // idle and the count would be 1.
    EXPECT_EQ(runtime->idleAnalyzers(), 0u) << "a second decoder was built";
    // A decoder built anew loads the model (hundreds of milliseconds); a reused one is at hand.
    std::cout << "analyzer for the next take: "
              << std::chrono::duration<double, std::milli>(took).count() << " ms\n";
}

TEST_F(SystemRecognitionTest, DecodersShareNoLogStreamThatANewDecoderCouldClose) {
    PocketSphinxAnalyzer first(PocketSphinxModel::debian());
    // Null here means the next decoder finds no stream to close. `first` stays alive while
    // `second` is built, as when a take starts during a file's decoding.
    EXPECT_EQ(err_get_logfp(), nullptr);
    PocketSphinxAnalyzer second(PocketSphinxModel::debian());
    EXPECT_EQ(err_get_logfp(), nullptr);
}

// The model is looked for in the constructor, so the error comes before any audio is fed in. FAIL
// records the failure and returns, and an exception of another type leaves the test and is
// reported by GoogleTest.
TEST_F(SystemRecognitionTest, MissingModelNamesTheDebianPackage) {
    try {
        PocketSphinxAnalyzer analyzer(PocketSphinxModel::debian("/nonexistent"));
        FAIL() << "the analyzer started without a model";
    } catch (const OrluneError& error) {
        EXPECT_EQ(error.kind(), OrluneError::Kind::transcriberUnavailable);
        EXPECT_NE(error.payload().find("install the Debian package pocketsphinx-en-us"),
                  std::string::npos)
            << error.payload();
    }
}

TEST_F(SystemRecognitionTest, FileTranscriberHearsTheTestRecording) {
    // Spaces and the underscore are left in on purpose: the transcriber has to normalize the
    // locale itself.
    const std::string text = transcribe(goForwardWav_, " en_US ");
    EXPECT_NE(text.find("forward"), std::string::npos) << text;
}

TEST_F(SystemRecognitionTest, FileTranscriberTranscribesEspeakSpeechInAnotherFormat) {
    // 44.1 kHz stereo, compressed: exercises decoding and resampling to the analyzer format.
    const auto wav = folder_ / "espeak.wav";
    SpeechFixtures::speechWav("Please open the door and turn on the light.", wav, 44100, 2, 4.0);
    const auto flac = folder_ / "espeak.flac";
    // sox chooses the output format from the file name's ending.
    ASSERT_EQ(SpeechFixtures::run({"sox", wav.string(), flac.string()}), 0);
    const std::string text = transcribe(flac);
    // Only some text is asked for, as the wording heard from a synthetic voice isn't fixed.
    EXPECT_FALSE(text.empty());
}

TEST_F(SystemRecognitionTest, SilenceGivesAnEmptyTranscript) {
    const auto silence = folder_ / "silence.wav";
    // With -n sox reads no input file and makes silence, which trim cuts to two seconds.
    ASSERT_EQ(SpeechFixtures::run(
                  {"sox", "-n", "-r", "16000", "-c", "1", silence.string(), "trim", "0", "2"}),
              0);
    // Nothing heard is a normal result, not an error.
    EXPECT_EQ(transcribe(silence), "");
}

// A long file takes minutes: the caller hears how far recognition has come every five seconds
// of audio, and once more at the end with the whole length.
TEST_F(SystemRecognitionTest, FileTranscriberReportsItsProgressThroughTheFile) {
    // 12.3 seconds pass the five-second mark twice and end between two marks, so the reports are
    // 5, 10 and then the full length.
    const auto silence = folder_ / "twelve-seconds.wav";
    ASSERT_EQ(SpeechFixtures::run(
                  {"sox", "-n", "-r", "16000", "-c", "1", silence.string(), "trim", "0", "12.3"}),
              0);
    std::mutex lock;
    std::vector<double> reports;
    // The reports may come on another thread than the test's, hence the lock around the vector.
    SystemAudioFileTranscriber transcriber(runtime_, granted, [&](double seconds) {
        const std::lock_guard guard(lock);
        reports.push_back(seconds);
    });
    EXPECT_EQ(runBlocking(transcriber.transcribe(silence, "en-US", {})), "");
    // Taken only after runBlocking has returned: held across it, a report from another thread
    // would wait for this lock and the transcription would never end.
    const std::lock_guard guard(lock);
    ASSERT_EQ(reports.size(), 3u) << ::testing::PrintToString(reports);
    EXPECT_DOUBLE_EQ(reports[0], 5.0);
    EXPECT_DOUBLE_EQ(reports[1], 10.0);
    EXPECT_NEAR(reports[2], 12.3, 0.01);
}

TEST_F(SystemRecognitionTest, FileTranscriberFailures) {
    // Speech access off: refused before the (missing) file is opened.
    try {
        // Opening this file would throw AudioFileReadError, as the check further down shows, so
        // getting the access error proves the order.
        transcribe(folder_ / "missing.wav", "en-US", refused);
        FAIL();
    } catch (const OrluneError& error) {
        EXPECT_EQ(error, OrluneError::transcriberUnavailable("Speech recognition access is off."));
    }
    try {
        transcribe(goForwardWav_, "fr_FR");
        FAIL();
    } catch (const OrluneError& error) {
        // The error carries the normalized name: "fr_FR" went in, "fr-FR" comes out.
        EXPECT_EQ(error, OrluneError::modelAssetMissing("fr-FR"));
    }
    const auto text = folder_ / "notes.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read.
    std::ofstream(text) << "not audio at all\n";
    EXPECT_THROW(transcribe(text), AudioFileReadError);
    EXPECT_THROW(transcribe(folder_ / "missing.wav"), AudioFileReadError);

    // A runtime without its model can still be made; it reports itself unavailable, and the error
    // comes only when a transcription is asked for.
    const auto absent =
        std::make_shared<PocketSphinxRuntime>(PocketSphinxModel::debian("/nowhere"));
    SystemAudioFileTranscriber unavailable(absent, granted);
    EXPECT_FALSE(unavailable.isAvailable());
    try {
        runBlocking(unavailable.transcribe(goForwardWav_, "en-US", {}));
        FAIL();
    } catch (const OrluneError& error) {
        EXPECT_EQ(error.kind(), OrluneError::Kind::transcriberUnavailable);
        EXPECT_NE(error.payload().find("pocketsphinx-en-us"), std::string::npos);
    }
}

} // namespace
} // namespace orlune
