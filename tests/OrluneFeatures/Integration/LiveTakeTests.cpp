// One dictation on real parts: speech played into the private PulseAudio's pipe source, the
// system speech engine, the standard cleanup, the SQLite library and the AAC take on disk.

#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Services/NoInterruptionResume.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneSpeech/Capture/AudioEngineCapture.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemSpeechTranscriber.hpp"
#include "tests/OrluneFeatures/Fakes/PlayedTake.hpp"
#include "tests/Support/Audio/AudioFileProbe.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Audio/WatchedPulseEngine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <iostream>

namespace orlune {
namespace {

using testsupport::WatchedPulseEngine;

TEST(LiveTakeTests, SpeechIntoThePipeSourceBecomesASavedDictationWithItsRecording) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const auto folder = testsupport::SpeechFixtures::scratchFolder("live-take");
    // A sentence the recogniser's (news-trained) language model knows well.
    const auto speech = server->makeSpeech("The company reported a loss.", 4.0, folder);

    ThreadPool workers(2);
    RunLoopExecutor main;
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> microphoneRuns = started->get_future();

    auto audioStore = std::make_shared<AudioFileStore>(folder / "OrluneAudio");
    auto tap = std::make_shared<LiveAudioTap>();
    SystemSpeechTranscriber::Dependencies engine;
    engine.runtime = std::make_shared<PocketSphinxRuntime>();
    engine.executor = &workers;
    engine.makeCapture = [started](std::shared_ptr<LiveAudioTap> writer) {
        return std::make_unique<AudioEngineCapture>(std::move(writer),
                                                    std::make_unique<WatchedPulseEngine>(started));
    };
    auto transcriber = SystemSpeechTranscriber::make(tap, std::move(engine));
    auto refiner = std::make_shared<StagedTextRefiner>(StandardCleanup::makeRefiner({}, {}));
    std::shared_ptr<DictationStore> store = std::make_shared<SqliteDictationStore>(
        DictationModelContainer::makePersistent(false, folder / "support"), workers);

    auto session = std::make_shared<DictationSession>(DictationSession::Parts{
        .transcriber = transcriber,
        .refiner = refiner,
        .store = store,
        .locale = "en-US",
        .vocabulary = {},
        .clock = std::make_shared<SystemDateProvider>(),
        .style = StylePreset::standard(),
        .recorder = std::make_shared<MicAudioRecorder>(audioStore, tap),
        .audioStore = audioStore,
        .interruptionResume = std::make_shared<NoInterruptionResume>(),
    });

    Handle<Dictation> take =
        testsupport::playTake(main, session, microphoneRuns, server->fifo(), speech);

    Dictation record;
    ASSERT_NO_THROW(record = take.get());
    EXPECT_EQ(session->state().phase, RecordingPhase::done());
    std::cout << "raw: " << record.rawText << "\ncleaned: " << record.text()
              << "\nsummary: " << session->state().cleanupSummary << "\n";
    const std::string heard = text::lowercased(record.text());
    // Under load the recogniser may mishear the last word ("a loss" as "ah"); the first two
    // come through every time.
    for (const char* word : {"company", "reported"}) {
        EXPECT_NE(heard.find(word), std::string::npos) << word << " in " << record.text();
    }
    EXPECT_EQ(record.engine, TranscriptionEngine::appleSpeechAnalyzer);

    // The library holds exactly this record.
    Handle<std::vector<Dictation>> stored = spawn(main, store->allDictations());
    main.runUntil([&stored] { return stored.done(); });
    ASSERT_EQ(stored.get().size(), 1U);
    EXPECT_EQ(stored.get().front(), record);

    // The take's AAC file decodes to the take's length.
    ASSERT_TRUE(record.audio);
    const auto probe = testsupport::AudioFileProbe::read(audioStore->url(record.audio->filename));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->codec, "aac");
    EXPECT_EQ(probe->sampleRate, 16000);
    EXPECT_EQ(probe->channels, 1);
    // The pipe source delivers as fast as it is fed, so the take's length is the audio captured
    // (all 4 s played, and at most a few buffers more), not the time on the clock.
    EXPECT_NEAR(probe->decodedSeconds, record.audio->durationSeconds(), 0.1);
    EXPECT_GE(probe->decodedSeconds, 4.0 - 0.1);
    EXPECT_LE(probe->decodedSeconds, 4.0 + 0.5);
    EXPECT_GT(probe->rms, 0.001);

    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace orlune
