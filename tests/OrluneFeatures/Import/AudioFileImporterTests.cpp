// The importer's steps, order and failures over held fakes in virtual time.

#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "OrluneFeatures/Import/AudioFileImportError.hpp"
#include "OrluneFeatures/Import/AudioFileImportSummary.hpp"
#include "OrluneFeatures/Import/AudioFileImporter.hpp"
#include "tests/OrluneFeatures/Fakes/FaultyDictationStore.hpp"
#include "tests/OrluneFeatures/Fakes/HeldDictationStore.hpp"
#include "tests/OrluneFeatures/Fakes/HeldFileTranscriber.hpp"
#include "tests/OrluneFeatures/Fakes/ScriptedRefiner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orlune {
namespace {

using librarytest::HeldDictationStore;
using testsupport::EventLog;
using testsupport::HeldDurationReader;
using testsupport::HeldFileTranscriber;
using testsupport::ScriptedRefiner;
using Log = std::vector<std::string>;

// The importer's clock gives this fixed time, so a test can compare createdAt exactly.
constexpr double kCreatedAt = 780'000'000;

// Wires an importer to fakes that the test steps by hand: work moves on when the executor is run,
// and a held call stays pending until it is answered. The members are public because the failure
// cases below arrange them through an ImporterTest reference, which protected access would not
// allow from a derived test.
class ImporterTest : public ::testing::Test {
public:
    // Answers what is held first and runs the executor last, so that the tasks can act on those
    // answers. The batch failure test also calls this directly, before it replaces the fakes
    // between two cases.
    void TearDown() override {
        // Let anything still held end, so no task outlives the fakes.
        while (transcriber->waiting() > 0) {
            transcriber->answer("late");
        }
        while (durations->waiting() > 0) {
            durations->releaseNext();
        }
        store->releaseAll();
        executor.runUntilIdle();
    }

    // Copies the fakes' pointers as they are now, so a test that swaps a fake has to do it before
    // this call. The refiner is different: its factory looks at refine each time it is called, so
    // a function set later still takes effect.
    AudioFileImporter importer() {
        AudioFileImporter made;
        made.transcriber = transcriber;
        made.makeRefiner = [this] {
            auto refiner = std::make_shared<ScriptedRefiner>();
            // With refine empty the scripted refiner keeps its own answer, which gives the text in
            // capitals, as the first full import below shows.
            if (refine) {
                refiner->answer = refine;
            }
            // Kept so that a test can see afterwards which texts and styles a refiner was given.
            refiners.push_back(refiner);
            return refiner;
        };
        made.store = store;
        made.durationReader = durations;
        made.now = [] { return Date::fromSecondsSinceReferenceDate(kCreatedAt); };
        return made;
    }

    // Starts a batch with the settings the tests share and returns its handle. The importer is a
    // temporary that is gone when this statement ends, while the batch may still be waiting on a
    // held fake, so the batch has to carry what it needs itself. Results can be taken after the
    // test has run the executor far enough for the batch to end.
    Handle<std::vector<AudioFileImportOutcome>>
    importAll(std::vector<std::filesystem::path> urls,
              std::optional<TranscriptionEngine> engine = {},
              AudioFileImporter::Observer observer = {}) {
        return spawn(executor,
                     importer().importFiles(std::move(urls), "en-US", {"Orlune"},
                                            StylePreset::crisp(), engine, std::move(observer)));
    }

    // Reads the library through the inner store, not the held one. It runs the executor until idle
    // to get the answer, which also moves on any other work that is ready.
    std::vector<Dictation> saved() {
        Handle<std::vector<Dictation>> all = spawn(executor, store->inner().allDictations());
        executor.runUntilIdle();
        return all.take();
    }

    // Declared first, so it is destroyed last, after the fakes below.
    ManualExecutor executor;
    // Has to stand before the transcriber and the duration reader, whose initialisers take it.
    // Both write to this one log, which is what lets a test check the order of events between
    // them.
    EventLog log = std::make_shared<Log>();
    std::shared_ptr<HeldFileTranscriber> transcriber = std::make_shared<HeldFileTranscriber>(log);
    std::shared_ptr<HeldDurationReader> durations = std::make_shared<HeldDurationReader>(log);
    std::shared_ptr<HeldDictationStore> store = std::make_shared<HeldDictationStore>();
    std::function<RefinedText(const std::string&)> refine;
    std::vector<std::shared_ptr<ScriptedRefiner>> refiners;
};

TEST_F(ImporterTest, AnEmptyListGivesNoOutcomesAndTouchesNothing) {
    auto batch = importAll({});
    executor.runUntilIdle();
    EXPECT_TRUE(batch.take().empty());
    // Neither a duration read nor a transcription was begun, as both would leave an entry in the
    // log.
    EXPECT_TRUE(log->empty());
    EXPECT_TRUE(store->calls().empty());
}

// One file through every step: the trimmed transcript is the raw text, the refiner's text the
// cleaned text, the duration and date are the readers', and nothing else is set.
TEST_F(ImporterTest, AFileBecomesADictationWithoutRecordingTitleOrFolder) {
    transcriber->script = {"  \n go forward ten meters \t\n"};
    auto batch = importAll({"/music/a.flac"});
    executor.runUntilIdle();
    const std::vector<AudioFileImportOutcome> outcomes = batch.take();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].succeeded()) << outcomes[0].failureText();
    EXPECT_EQ(outcomes[0].url, "/music/a.flac");
    const Dictation& d = *outcomes[0].dictation();
    EXPECT_EQ(d.rawText, "go forward ten meters");
    EXPECT_EQ(d.cleanedText, "GO FORWARD TEN METERS");
    EXPECT_EQ(d.createdAt, Date::fromSecondsSinceReferenceDate(kCreatedAt));
    // The fake reader's playing length is 2 s; no test changes it.
    EXPECT_EQ(d.duration, Duration::fromSeconds(2));
    EXPECT_EQ(d.localeIdentifier, "en-US");
    EXPECT_EQ(d.engine, TranscriptionEngine::fake);
    EXPECT_FALSE(d.audio);
    EXPECT_FALSE(d.title);
    EXPECT_FALSE(d.folderID);
    EXPECT_FALSE(d.rewriteDecision);
    EXPECT_FALSE(d.pinned);
    EXPECT_FALSE(outcomes[0].notice);
    EXPECT_EQ(saved(), std::vector<Dictation>{d});

    ASSERT_EQ(transcriber->calls.size(), 1u);
    EXPECT_EQ(transcriber->calls[0].locale, "en-US");
    EXPECT_EQ(transcriber->calls[0].vocabulary, std::vector<std::string>{"Orlune"});
    ASSERT_EQ(refiners.size(), 1u);
    // The refiner gets the trimmed transcript, without the white space the transcriber gave around
    // it.
    EXPECT_EQ(refiners[0]->texts, std::vector<std::string>{"go forward ten meters"});
    EXPECT_EQ(refiners[0]->styles, std::vector<std::string>{StylePreset::crisp().id()});
}

// A file cut short (a download that stopped) imports for what it holds, not for the length its
// header states, and its outcome says that it ends early.
TEST_F(ImporterTest, AFileThatEndsEarlyKeepsTheLengthItPlaysAndSaysSo) {
    transcriber->script = {"go forward"};
    // The header claims 60 s while the reader still plays 2 s. The import has to store the 2 and
    // name the 60 in its notice.
    durations->stated = Duration::fromSeconds(60);
    auto batch = importAll({"/music/cut.flac"});
    executor.runUntilIdle();
    const std::vector<AudioFileImportOutcome> outcomes = batch.take();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].succeeded()) << outcomes[0].failureText();
    EXPECT_EQ(outcomes[0].dictation()->duration, Duration::fromSeconds(2));
    EXPECT_EQ(outcomes[0].notice, "the file ends early: its header says 60.0 s");
    EXPECT_EQ(saved().at(0).duration, Duration::fromSeconds(2));
}

TEST_F(ImporterTest, TheEngineGivenIsRecordedInsteadOfTheTranscribers) {
    transcriber->script = {"one", "two"};
    // Both batches are under way on the same executor and share the transcriber. Which of them
    // gets "one" does not matter, since just the engines are compared.
    auto own = importAll({"/a.wav"});
    auto given = importAll({"/b.wav"}, TranscriptionEngine::onlineAPI);
    executor.runUntilIdle();
    EXPECT_EQ(own.take()[0].dictation()->engine, TranscriptionEngine::fake);
    EXPECT_EQ(given.take()[0].dictation()->engine, TranscriptionEngine::onlineAPI);
}

// A polish that leaves nothing (blank or white space) would store a dictation that shows no
// words: the transcript stands in for it.
TEST_F(ImporterTest, ABlankRefinedTextFallsBackToTheTranscript) {
    transcriber->script = {"keep these words", "and these"};
    refine = [](const std::string& text) {
        // Gives the first file an empty text and the second one white space alone, so both kinds
        // of blank are covered.
        return RefinedText{text == "keep these words" ? "" : " \n ", {"llm"}};
    };
    auto batch = importAll({"/a.wav", "/b.wav"});
    executor.runUntilIdle();
    const auto outcomes = batch.take();
    ASSERT_TRUE(outcomes[0].succeeded() && outcomes[1].succeeded());
    EXPECT_EQ(outcomes[0].dictation()->cleanedText, "keep these words");
    EXPECT_EQ(outcomes[0].dictation()->text(), "keep these words");
    EXPECT_EQ(outcomes[1].dictation()->cleanedText, "and these");
}

// Every kind of failure of a file becomes that file's outcome, with a reason the user can
// read, and the files after it are still imported.
TEST_F(ImporterTest, EachFailureIsThatFilesOutcomeAndTheBatchGoesOn) {
    // One way for the first of two files to fail. The reason is the exact text its outcome must
    // show, and saves tells whether the file got as far as a save attempt before it failed.
    struct Case {
        std::string name;
        std::function<void(ImporterTest&)> arrange;
        std::string reason;
        bool saves;
    };
    const std::vector<Case> cases = {
        {"blank transcript",
         [](ImporterTest& t) {
             t.transcriber->script = {" \n\t ", "next"};
         },
         "no speech was found in the file", false},
        {"unreadable file",
         [](ImporterTest& t) {
             // The scripted error is used up by the first file, so the second one gets "next" and
             // succeeds.
             t.transcriber->scriptErrors = {std::make_exception_ptr(std::runtime_error(
                 "cannot read bad.m4a: not a supported audio format (Invalid data)"))};
             t.transcriber->script = {"next"};
         },
         "cannot read bad.m4a: not a supported audio format (Invalid data)", false},
        {"refinement",
         [](ImporterTest& t) {
             t.transcriber->script = {"first", "next"};
             t.refine = [](const std::string& text) -> RefinedText {
                 // Throws for the first file's text alone; the second file is refined with the
                 // same function and has to pass.
                 if (text == "first") {
                     throw std::runtime_error("polish failed");
                 }
                 return RefinedText{text};
             };
         },
         "polish failed", false},
        {"save",
         [](ImporterTest& t) {
             t.transcriber->script = {"first", "next"};
             // Fails one save, the next one to be made. The second file's save then goes through.
             t.store->fail("saveDictation", 1, "disk full");
         },
         "disk full", true},
    };
    for (const Case& c : cases) {
        // Ends what the previous case left before its fakes are let go. A new store starts the
        // save count and the library from nothing, as the checks below expect. Clearing refine
        // matters too: the save case also transcribes "first", and the refinement case's function
        // would throw on it before any save was tried.
        ImporterTest::TearDown();
        transcriber = std::make_shared<HeldFileTranscriber>(log);
        store = std::make_shared<HeldDictationStore>();
        refine = nullptr;
        c.arrange(*this);
        auto batch = importAll({"/bad.m4a", "/good.wav"});
        executor.runUntilIdle();
        const auto outcomes = batch.take();
        ASSERT_EQ(outcomes.size(), 2u) << c.name;
        EXPECT_FALSE(outcomes[0].succeeded()) << c.name;
        EXPECT_FALSE(outcomes[0].cancelled()) << c.name;
        EXPECT_EQ(outcomes[0].url, "/bad.m4a") << c.name;
        EXPECT_EQ(outcomes[0].failureText(), c.reason) << c.name;
        EXPECT_TRUE(outcomes[1].succeeded()) << c.name;
        EXPECT_EQ(saved().size(), 1u) << c.name;
        // A failed save still counts as a call: the save case makes two calls and stores one
        // dictation, while the other cases fail earlier and make one call.
        EXPECT_EQ(store->count("saveDictation"), c.saves ? 2u : 1u) << c.name;
        EXPECT_EQ(AudioFileImportSummary::of(outcomes), (AudioFileImportSummary{1, 1})) << c.name;
    }
}

TEST_F(ImporterTest, ABlankTranscriptFailsWithEmptyTranscript) {
    transcriber->script = {"\n \n"};
    // Calls the import of a single file directly. Here the failure comes out of take() as an
    // exception, where a batch would turn it into an outcome.
    Handle<Dictation> one =
        spawn(executor, importer().importFile("/a.wav", "en-US", {}, StylePreset::standard()));
    executor.runUntilIdle();
    try {
        one.take();
        FAIL() << "a blank transcript was imported";
    } catch (const AudioFileImportError& error) {
        EXPECT_EQ(error, AudioFileImportError::emptyTranscript());
    }
    EXPECT_EQ(store->count("saveDictation"), 0u);
}

// Three files of which the second fails to save: three outcomes in order, the first and third
// saved; the observer hears of each start and end in order.
TEST_F(ImporterTest, ThreeFilesWhereTheSecondFailsToSave) {
    transcriber->script = {"one", "two", "three"};
    Log heard;
    AudioFileImporter::Observer observer;
    observer.fileStarted = [&](std::size_t i, const std::filesystem::path& url) {
        heard.push_back("start " + std::to_string(i) + " " + url.string());
    };
    observer.fileFinished = [&](std::size_t i, const AudioFileImportOutcome& outcome) {
        heard.push_back("end " + std::to_string(i) + (outcome.succeeded() ? " ok" : " failed"));
        // Arms the failure once the first file has been reported, so that it hits the second
        // file's save. Set before the batch, it would fail the first file instead. This relies on
        // the observer being told of a file's end before the next file is saved.
        if (i == 0) {
            store->fail("saveDictation", 1);
        }
    };
    auto batch = importAll({"/1.wav", "/2.wav", "/3.wav"}, std::nullopt, observer);
    executor.runUntilIdle();
    const auto outcomes = batch.take();
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].url, "/1.wav");
    EXPECT_EQ(outcomes[1].url, "/2.wav");
    EXPECT_EQ(outcomes[2].url, "/3.wav");
    EXPECT_TRUE(outcomes[0].succeeded());
    EXPECT_FALSE(outcomes[1].succeeded());
    EXPECT_EQ(outcomes[1].failureText(), "disk I/O error");
    EXPECT_TRUE(outcomes[2].succeeded());
    EXPECT_EQ(heard, (Log{"start 0 /1.wav", "end 0 ok", "start 1 /2.wav", "end 1 failed",
                          "start 2 /3.wav", "end 2 ok"}));
    std::vector<std::string> texts;
    for (const Dictation& d : saved()) {
        texts.push_back(d.rawText);
    }
    // The fixed clock gives both dictations the same date, so the test does not rely on the order
    // in which the store lists them.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "three"}));
}

// Within a file the duration is read while it is transcribed; across files nothing overlaps:
// the second file is not opened before the first is saved.
TEST_F(ImporterTest, DurationsOverlapTheirTranscriptionButFilesGoOneAfterAnother) {
    // This reader holds each read until it is released. It has to be in place before importAll,
    // which copies the pointer into the importer.
    durations = std::make_shared<HeldDurationReader>(log, true);
    store->hold("saveDictation");
    auto batch = importAll({"/1.wav", "/2.wav"});
    executor.runUntilIdle();
    // Both entries are there although neither call has been answered, so the transcription did not
    // wait for the duration.
    EXPECT_EQ(*log, (Log{"duration 1.wav", "transcribe 1.wav"}));
    EXPECT_EQ(transcriber->waiting(), 1u);
    EXPECT_EQ(durations->waiting(), 1u);

    transcriber->answer("first");
    executor.runUntilIdle();
    EXPECT_EQ(store->count("saveDictation"), 0u) << "the save waits for the duration";
    durations->releaseNext();
    executor.runUntilIdle();
    EXPECT_EQ(store->waiting(), 1u);
    // The third entry is the end of the first duration read. With the save held, nothing of the
    // second file has been logged.
    EXPECT_EQ(log->size(), 3u) << "the second file waits for the first one's save";

    store->releaseNext();
    executor.runUntilIdle();
    EXPECT_EQ(*log, (Log{"duration 1.wav", "transcribe 1.wav", "duration 1.wav read",
                         "duration 2.wav", "transcribe 2.wav"}));
    // Both of the second file's inputs are answered before the executor runs again; its save is
    // still held and needs a release of its own below.
    durations->releaseNext();
    transcriber->answer("second");
    executor.runUntilIdle();
    store->releaseNext();
    executor.runUntilIdle();
    ASSERT_TRUE(batch.done());
    const auto outcomes = batch.take();
    EXPECT_TRUE(outcomes[0].succeeded() && outcomes[1].succeeded());
}

// A file that fails while its duration is still being read: the read is cancelled, and the
// failure is reported only once the read has ended.
TEST_F(ImporterTest, AFailedFileCancelsAndAwaitsItsDurationRead) {
    durations = std::make_shared<HeldDurationReader>(log, true);
    Log heard;
    AudioFileImporter::Observer observer;
    observer.fileFinished = [&](std::size_t, const AudioFileImportOutcome& outcome) {
        heard.push_back(outcome.failureText());
        // Copies the newest log entry at the moment the failure is reported. If the report came
        // before the read had ended, this would show "transcribe 1.wav" instead of the cancelled
        // read.
        heard.push_back("after " + log->back());
    };
    auto batch = importAll({"/1.wav"}, std::nullopt, observer);
    executor.runUntilIdle();
    // The duration read is still held here, so the failure arrives while the other half of the
    // file's work is unfinished.
    transcriber->fail(std::make_exception_ptr(std::runtime_error("cannot read 1.wav")));
    executor.runUntilIdle();
    EXPECT_EQ(*log, (Log{"duration 1.wav", "transcribe 1.wav", "duration 1.wav cancelled"}));
    EXPECT_EQ(heard, (Log{"cannot read 1.wav", "after duration 1.wav cancelled"}));
    EXPECT_TRUE(batch.done());
}

// Cancelled while the first of three files is transcribed: that file ends cancelled, the other
// two are reported as cancelled without being opened, and nothing is saved.
TEST_F(ImporterTest, ACancelledBatchStopsAtOnce) {
    Log heard;
    AudioFileImporter::Observer observer;
    observer.fileStarted = [&](std::size_t i, const std::filesystem::path&) {
        heard.push_back("start " + std::to_string(i));
    };
    observer.fileFinished = [&](std::size_t i, const AudioFileImportOutcome& outcome) {
        heard.push_back("end " + std::to_string(i) + (outcome.cancelled() ? " cancelled" : ""));
    };
    auto batch = importAll({"/1.wav", "/2.wav", "/3.wav"}, std::nullopt, observer);
    // No answer is scripted, so the first transcription stays held and the cancel below meets it
    // half way. The duration reader does not hold its reads here, so that read has already ended.
    executor.runUntilIdle();
    ASSERT_EQ(transcriber->waiting(), 1u);
    batch.cancel();
    // The cancelled tasks need this run to unwind; the batch is checked for its end after it.
    executor.runUntilIdle();
    ASSERT_TRUE(batch.done());
    const auto outcomes = batch.take();
    ASSERT_EQ(outcomes.size(), 3u);
    for (const AudioFileImportOutcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.cancelled()) << outcome.url;
        EXPECT_FALSE(outcome.succeeded()) << outcome.url;
    }
    EXPECT_EQ(outcomes[2].url, "/3.wav");
    EXPECT_EQ(transcriber->calls.size(), 1u);
    EXPECT_EQ(*log, (Log{"duration 1.wav", "transcribe 1.wav", "duration 1.wav read",
                         "transcribe 1.wav cancelled"}));
    // The second and third files have an end without a start, so an observer must not count on the
    // two coming in pairs.
    EXPECT_EQ(heard, (Log{"start 0", "end 0 cancelled", "end 1 cancelled", "end 2 cancelled"}));
    EXPECT_EQ(store->count("saveDictation"), 0u);
    // The summary counts cancelled files among those not imported: 0 imported and 3 failed.
    EXPECT_EQ(AudioFileImportSummary::of(outcomes), (AudioFileImportSummary{0, 3}));
}

// Cancelled while the first file's save is under way: the store finishes it, so that file is
// in the library and reported as imported; the next file is not started.
TEST_F(ImporterTest, AFileSavedAsTheBatchIsCancelledStaysImported) {
    transcriber->script = {"one", "two"};
    // This store finishes a save it has begun even when its caller is cancelled.
    auto finishing = std::make_shared<testsupport::FaultyDictationStore>(executor);
    finishing->holdSaves = true;
    AudioFileImporter made = importer();
    // Replaces the held store that importer() puts in, before the batch is started.
    made.store = finishing;
    auto batch = spawn(
        executor, made.importFiles({"/1.wav", "/2.wav"}, "en-US", {}, StylePreset::standard()));
    executor.runUntilIdle();
    // Makes sure the save has begun. A cancel before that point would test a file that never
    // reached the store.
    ASSERT_TRUE(finishing->isHolding());
    // The order matters: the batch is cancelled while the save is held, and the save is let
    // through afterwards. The first file must then count as imported although its batch was
    // already cancelled.
    batch.cancel();
    finishing->release();
    executor.runUntilIdle();
    const auto outcomes = batch.take();
    EXPECT_TRUE(outcomes[0].succeeded());
    EXPECT_TRUE(outcomes[1].cancelled());
    EXPECT_EQ(finishing->saves, 1);
    // One transcription for two files shows that the second was never opened.
    EXPECT_EQ(transcriber->calls.size(), 1u);
}

} // namespace
} // namespace orlune
