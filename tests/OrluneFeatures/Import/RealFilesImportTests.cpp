// Importing real files made at test time with sox and ffmpeg, through the real engines, the
// standard cleanup and the SQLite library: the system speech engine on PocketSphinx, and the
// online engine against the loopback transcription service.

#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/Import/AudioFileImportSummary.hpp"
#include "OrluneFeatures/Import/AudioFileImporter.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"
#include "tests/OrluneFeatures/Fakes/RunLoopPolling.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Net/FakeTranscriptionService.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>

namespace orlune {
namespace {

using testsupport::FakeTranscriptionService;
using testsupport::Reply;
using testsupport::runLoopUntil;
using testsupport::speechAllowed;
using testsupport::SpeechFixtures;

// The length of SpeechFixtures::kGoForward: 89,160 bytes of 16-bit samples at 16 kHz.
constexpr double kGoForwardSeconds = 89160.0 / 2 / 16000;

// Looks for the encoder as a whole word in ffmpeg's own list. The exit code is that of grep, the
// last command in the pipe, so a machine without ffmpeg gives false as well. The name goes into
// the shell command as it stands, so it has to be a plain word.
bool ffmpegEncodes(const std::string& encoder) {
    return SpeechFixtures::run(
               {"sh", "-c", "ffmpeg -hide_banner -encoders 2>/dev/null | grep -qw " + encoder}) ==
           0;
}

// Makes the audio files once for the whole suite, since encoding them runs outside programs, but
// gives each test a library folder of its own, so that dictations saved by one test are not
// counted in another.
class RealFilesImportTest : public ::testing::Test {
protected:
    // The order of files_ is fixed: wav, flac, ogg, m4a, then mp3 where it can be made. The online
    // tests pick files by index, so a new format belongs after these.
    static void SetUpTestSuite() {
        folder_ = SpeechFixtures::scratchFolder("import-real-files");
        const auto wav = folder_ / "speech.wav";
        // A raw file has no header, so sox has to be told the rate, the sample format and the
        // channel count.
        ASSERT_EQ(
            SpeechFixtures::run({"sox", "-t", "raw", "-r", "16000", "-e", "signed", "-b", "16",
                                 "-c", "1", SpeechFixtures::kGoForward.string(), wav.string()}),
            0);
        files_ = {wav};
        // Other rates, channel counts and codecs, so decoding and resampling take part.
        const auto flac = folder_ / "speech.flac";
        ASSERT_EQ(
            SpeechFixtures::run({"sox", wav.string(), "-r", "44100", "-c", "2", flac.string()}), 0);
        files_.push_back(flac);
        const auto ogg = folder_ / "speech.ogg";
        ASSERT_EQ(SpeechFixtures::run({"sox", wav.string(), "-r", "48000", ogg.string()}), 0);
        files_.push_back(ogg);
        const auto m4a = folder_ / "speech.m4a";
        ASSERT_EQ(SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-ar",
                                       "22050", "-c:a", "aac", m4a.string()}),
                  0);
        files_.push_back(m4a);
        // An ffmpeg build may lack this encoder, so mp3 is optional. It comes last, which leaves
        // the indices of the other files the same either way.
        if (ffmpegEncodes("libmp3lame")) {
            const auto mp3 = folder_ / "speech.mp3";
            ASSERT_EQ(SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-i", wav.string(),
                                           "-c:a", "libmp3lame", mp3.string()}),
                      0);
            files_.push_back(mp3);
        }
        // Counted before the two unreadable files are made, which never join files_: 4, or 5 with
        // mp3.
        audioFiles_ = files_.size();
        notAudio_ = folder_ / "notes.m4a";
        // Plain text under an audio extension, so the importer has to refuse it by its content and
        // not by its name.
        std::ofstream(notAudio_) << "Shopping list: milk, eggs, bread.\n";
        empty_ = folder_ / "empty.m4a";
        // Creates a file of zero bytes. The braces are needed: with parentheses this line would
        // declare a local stream named empty_ and create nothing.
        std::ofstream{empty_};
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    void SetUp() override { library_ = SpeechFixtures::scratchFolder("import-library"); }
    void TearDown() override { std::filesystem::remove_all(library_); }

    // Builds an importer with the real cleanup, duration reader, clock and a store on disk in this
    // test's folder. The speech engine is the one part that the tests choose.
    AudioFileImporter importer(std::shared_ptr<AudioTranscribing> transcriber) {
        AudioFileImporter made;
        made.transcriber = std::move(transcriber);
        made.makeRefiner = [] {
            return std::make_shared<StagedTextRefiner>(StandardCleanup::makeRefiner({}, {}));
        };
        made.store = std::make_shared<SqliteDictationStore>(
            DictationModelContainer::makePersistent(false, library_), pool_);
        made.durationReader = std::make_shared<AudioFileDurationReader>();
        made.now = [] { return SystemDateProvider().now(); };
        return made;
    }
    // The library as a new store reads it from disk.
    std::vector<Dictation> library() {
        auto store = std::make_shared<SqliteDictationStore>(
            DictationModelContainer::makePersistent(false, library_), pool_);
        return runBlocking(store->allDictations());
    }

    // Static because they are filled before the first test, while GoogleTest makes a new fixture
    // object for each one.
    static inline std::filesystem::path folder_;
    static inline std::vector<std::filesystem::path> files_;
    static inline std::size_t audioFiles_ = 0;
    static inline std::filesystem::path notAudio_;
    static inline std::filesystem::path empty_;
    std::filesystem::path library_;
    // Shared by the stores that importer() and library() make. The tests keep their importers as
    // locals, which end before the fixture and this pool do.
    ThreadPool pool_{2};
};

// Every format becomes a dictation of the words spoken, with the file's length; the file that
// is not audio and the empty file are reported by name with the reason, in their place.
TEST_F(RealFilesImportTest, TheSystemEngineImportsEveryFormatAndNamesWhatItCannotRead) {
    ASSERT_TRUE(std::filesystem::exists(SpeechFixtures::kGoForward))
        << "pocketsphinx-testdata is not installed";
    std::vector<std::filesystem::path> batch = files_;
    // Puts the text file second, between two good files, and the empty one last. An import that
    // stopped at the first failure would miss all the formats after the wav.
    batch.insert(batch.begin() + 1, notAudio_);
    batch.push_back(empty_);
    const AudioFileImporter made = importer(std::make_shared<SystemAudioFileTranscriber>(
        std::make_shared<PocketSphinxRuntime>(), speechAllowed));
    const std::vector<AudioFileImportOutcome> outcomes =
        runBlocking(made.importFiles(batch, "en-US", {}, StylePreset::standard()));

    ASSERT_EQ(outcomes.size(), batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const AudioFileImportOutcome& outcome = outcomes[i];
        const std::string name = batch[i].filename().string();
        EXPECT_EQ(outcome.url, batch[i]);
        if (batch[i] == notAudio_ || batch[i] == empty_) {
            EXPECT_FALSE(outcome.succeeded()) << name;
            EXPECT_FALSE(outcome.cancelled()) << name;
            // Checks the start of the message, with the file's name, and leaves the wording of the
            // reason open.
            EXPECT_TRUE(outcome.failureText().starts_with("cannot read " + name + ": "))
                << outcome.failureText();
            continue;
        }
        ASSERT_TRUE(outcome.succeeded()) << name << ": " << outcome.failureText();
        const Dictation& d = *outcome.dictation();
        // Looks for one word instead of the whole sentence, as the recognised text can differ a
        // little between codecs and rates.
        EXPECT_NE(d.rawText.find("forward"), std::string::npos) << name << ": " << d.rawText;
        ASSERT_TRUE(d.cleanedText) << name;
        EXPECT_NE(d.cleanedText->find("forward"), std::string::npos)
            << name << ": " << *d.cleanedText;
        // 89,160 bytes are 44,580 samples, or about 2.786 s. The margin leaves room for the
        // padding that lossy codecs add at the ends.
        EXPECT_NEAR(d.duration.toSeconds(), kGoForwardSeconds, 0.15) << name;
        EXPECT_EQ(d.engine, TranscriptionEngine::appleSpeechAnalyzer) << name;
        EXPECT_EQ(d.localeIdentifier, "en-US");
        EXPECT_FALSE(d.audio) << name;
    }
    // The two failures are the text file and the empty one. The cast is needed because braces do
    // not allow narrowing from size_t to int.
    EXPECT_EQ(AudioFileImportSummary::of(outcomes),
              (AudioFileImportSummary{static_cast<int>(audioFiles_), 2}));
    EXPECT_EQ(library().size(), audioFiles_);
}

// Takes just the address from the service, so the service has to outlive the transcriber. The
// tests declare it before the importer, which is therefore destroyed first.
OnlineTranscriptionConfiguration loopbackService(const FakeTranscriptionService& service) {
    return {OnlineTranscriptionProvider::openAICompatible, service.url("/v1"), "whisper-1", "", 30};
}

std::shared_ptr<OnlineAudioTranscriber> onlineTranscriber(const FakeTranscriptionService& service) {
    return std::make_shared<OnlineAudioTranscriber>(OnlineAudioTranscriber::withKey(
        loopbackService(service), "sk-test", std::make_shared<PrivateHTTPTransport>()));
}

// The online engine: each audio file is one upload whose answer becomes the dictation; the
// file that is not audio is refused before anything is sent.
TEST_F(RealFilesImportTest, TheOnlineEngineUploadsEachAudioFileOnce) {
    // The single scripted reply serves both uploads. The spaces around its text show that an
    // online transcript is trimmed too.
    FakeTranscriptionService service({Reply{200, R"({"text":" Go forward ten meters. "})"}});
    const std::vector<std::filesystem::path> batch = {files_[0], notAudio_, files_[2]};
    const AudioFileImporter made = importer(onlineTranscriber(service));
    const auto outcomes =
        runBlocking(made.importFiles(batch, "en-US", {"Orlune"}, StylePreset::standard()));
    ASSERT_EQ(outcomes.size(), 3u);
    ASSERT_TRUE(outcomes[0].succeeded()) << outcomes[0].failureText();
    EXPECT_EQ(outcomes[0].dictation()->rawText, "Go forward ten meters.");
    EXPECT_EQ(outcomes[0].dictation()->engine, TranscriptionEngine::onlineAPI);
    EXPECT_NEAR(outcomes[0].dictation()->duration.toSeconds(), kGoForwardSeconds, 0.15);
    EXPECT_FALSE(outcomes[1].succeeded());
    EXPECT_FALSE(outcomes[1].failureText().empty());
    EXPECT_TRUE(outcomes[2].succeeded()) << outcomes[2].failureText();
    // Two requests for three files: the text file was refused without one.
    EXPECT_EQ(service.count(), 2u);
    EXPECT_EQ(library().size(), 2u);
}

// Cancelled while the first upload is in flight: no further file is uploaded (each would be
// paid for), every file is reported cancelled, and nothing is saved.
TEST_F(RealFilesImportTest, ACancelledOnlineImportSendsNoFurtherUploads) {
    FakeTranscriptionService service({Reply{200, R"({"text":"never saved"})"}});
    // Holds back the reply, so that the first upload is still open when the cancel comes.
    service.hold();
    const AudioFileImporter made = importer(onlineTranscriber(service));
    // The test has to step in while the batch runs, so it drives a loop itself; runBlocking would
    // return only after the end.
    RunLoopExecutor loop;
    Handle<std::vector<AudioFileImportOutcome>> batch =
        spawn(loop, made.importFiles({files_[0], files_[1], files_[2]}, "en-US", {},
                                     StylePreset::standard()));
    // Also stops when the batch ends early, so that a failure before the upload shows up in the
    // next check instead of leaving the test waiting.
    runLoopUntil(loop, [&] { return service.held() == 1 || batch.done(); });
    ASSERT_EQ(service.held(), 1u);
    // Posted to the loop so that the cancel runs there, among the batch's own steps. The lambda
    // holds a copy of the handle.
    loop.post([batch] { batch.cancel(); });
    loop.runUntil([&] { return batch.done(); });
    // Released after the batch has ended: the cancel alone must finish it, without the reply. An
    // earlier release could let the first file be transcribed and saved.
    service.release();
    const auto outcomes = batch.take();
    ASSERT_EQ(outcomes.size(), 3u);
    for (const AudioFileImportOutcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.cancelled()) << outcome.url << ": " << outcome.failureText();
    }
    EXPECT_EQ(service.count(), 1u);
    EXPECT_TRUE(library().empty());
}

} // namespace
} // namespace orlune
