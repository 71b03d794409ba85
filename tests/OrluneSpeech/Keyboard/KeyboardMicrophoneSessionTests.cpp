/*
 * Drives a KeyboardMicrophoneSession through activation, takes, cancellation, interruption and
 * shutdown, with a scripted driver in place of a microphone. run() puts a session task on the main
 * executor, and settle() runs both executors until neither has work. Tests that need an operation
 * caught half-way call main.runUntilIdle() instead, which leaves the background step waiting while
 * another call is made. Results are read back through handles, observed properties, the last
 * failure text and the files in a scratch folder.
 */
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneSpeech/Keyboard/KeyboardAudioBufferSink.hpp"
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneError.hpp"
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneSession.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "tests/OrluneSpeech/Keyboard/KeyboardFixtures.hpp"
#include "tests/Support/Audio/AudioFileProbe.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using Property = KeyboardMicrophoneSession::Property;
using testsupport::filesIn;
using testsupport::ScriptedDriver;

// Turns the way an operation ended into a comparable value: get() rethrows what the task threw.
// Success and an error of another type both give nullopt, so comparing with an expected error
// fails in either case.
template <class T>
std::optional<KeyboardMicrophoneError> keyboardError(const Handle<T>& handle) {
    try {
        handle.get();
    } catch (const KeyboardMicrophoneError& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// True only when the task ended by throwing Cancelled. A normal result or another error gives
// false, so a cancelled operation is told apart from one that failed.
template <class T>
bool endedCancelled(const Handle<T>& handle) {
    try {
        handle.get();
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

// For calls that throw directly, without a task, such as beginTake(). Unlike keyboardError, it
// lets an error of another type through, and GoogleTest then fails the test.
std::optional<KeyboardMicrophoneError> thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const KeyboardMicrophoneError& error) {
        return error;
    }
    return std::nullopt;
}

// lstat does not follow a link, so a link would show its own mode. If the call fails, the zeroed
// struct gives 0, which cannot match an expected 0600.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Main and background work on two manual executors, so a test can hold an operation at its
// background step and interleave another one there.
class KeyboardMicrophoneSessionTests : public ::testing::Test {
protected:
    void SetUp() override { session = make(); }
    // The order matters: closing runs to its end while the session exists, the second settle()
    // runs what destruction may have queued, and only then is the folder removed. A test that has
    // dropped its session skips the first part.
    void TearDown() override {
        if (session) {
            const Handle<void> closing = spawn(main, session->deactivate());
            settle();
            session.reset();
        }
        settle();
        std::filesystem::remove_all(root);
    }

    // Copies the fixture's fields as they stand now, so a test that changes makeWriter must call
    // make() again to have it used. With useOverride false the directory stays unset and the
    // session picks its default folder.
    std::shared_ptr<KeyboardMicrophoneSession> make(bool useOverride = true) {
        KeyboardMicrophoneSession::Options options;
        options.driver = driver;
        if (useOverride) {
            options.directoryOverride = takes;
        }
        options.mainExecutor = &main;
        options.background = &background;
        options.makeWriter = makeWriter;
        return std::make_shared<KeyboardMicrophoneSession>(std::move(options));
    }

    // Each executor may queue work on the other, so one pass is not enough: main queues a folder
    // step, background runs it, and main must then resume the waiting task. The plus sign runs
    // both sides in each pass, where a short-circuiting || would skip background whenever main had
    // work.
    void settle() {
        while (main.runUntilIdle() + background.runUntilIdle() > 0) {
        }
    }

    template <class T>
    Handle<T> run(Task<T> task) {
        return spawn(main, std::move(task));
    }

    // A failed ASSERT leaves just this helper, not the test that called it. An activation that
    // ended in an error is thrown on by get() and so ends the test there.
    void activate() {
        const Handle<void> activation = run(session->activate());
        settle();
        ASSERT_TRUE(activation.done());
        activation.get();
    }

    KeyboardAudioTake finish() {
        const Handle<KeyboardAudioTake> finishing = run(session->finishTake());
        settle();
        return finishing.get();
    }

    // Members are destroyed in reverse order, so both executors, declared first, outlive the
    // session that holds pointers to them.
    ManualExecutor main;
    ManualExecutor background;
    std::filesystem::path root = testsupport::SpeechFixtures::scratchFolder("keyboard-session");
    std::filesystem::path takes = root / "takes";
    std::shared_ptr<ScriptedDriver> driver = std::make_shared<ScriptedDriver>();
    std::function<std::shared_ptr<LiveAudioTap>()> makeWriter;
    std::shared_ptr<KeyboardMicrophoneSession> session;
    LogCapture logs;
};

TEST_F(KeyboardMicrophoneSessionTests, ActivationPreparesThePrivateFolderAndOpensTheMicrophone) {
    int activeChanges = 0;
    const Subscription watching = session->observe(Property::isActive, [&] { ++activeChanges; });
    activate();
    EXPECT_TRUE(session->isActive());
    EXPECT_FALSE(session->isStarting());
    EXPECT_EQ(session->directory(), takes);
    EXPECT_TRUE(isPrivateDirectory(takes));
    ASSERT_EQ(driver->starts, 1);
    EXPECT_EQ(driver->targets[0].sink, session->sink());
    EXPECT_EQ(activeChanges, 1);
    EXPECT_FALSE(session->lastFailure().has_value());

    // Open already: refused, nothing changes.
    const Handle<void> again = run(session->activate());
    settle();
    EXPECT_EQ(keyboardError(again), KeyboardMicrophoneError::busy());
    EXPECT_EQ(driver->starts, 1);
    EXPECT_EQ(driver->targets[0].sink, session->sink());
    EXPECT_EQ(activeChanges, 1);
}

// What a machine without a sound server sees: the driver cannot open the microphone.
TEST_F(KeyboardMicrophoneSessionTests, AFailedDriverStartLeavesTheSessionClosedWithItsText) {
    driver->startError = std::make_exception_ptr(KeyboardMicrophoneError::unavailable());
    const Handle<void> activation = run(session->activate());
    settle();
    EXPECT_EQ(keyboardError(activation), KeyboardMicrophoneError::unavailable());
    EXPECT_FALSE(session->isActive());
    EXPECT_FALSE(session->isStarting());
    EXPECT_EQ(session->lastFailure(), "Keyboard voice sessions require the main app.");
    // The folder is prepared before the driver starts, so a driver error leaves it set and present
    // on disk.
    EXPECT_EQ(session->directory(), takes);
    EXPECT_TRUE(std::filesystem::is_directory(takes));
    EXPECT_GE(driver->stops, 1);
    EXPECT_FALSE(session->sink()->isAccepting());
    EXPECT_EQ(thrownBy([&] { session->beginTake(); }), KeyboardMicrophoneError::inactive());
}

TEST_F(KeyboardMicrophoneSessionTests, ASecondActivationWhileTheFirstPreparesIsBusy) {
    const Handle<void> first = run(session->activate());
    main.runUntilIdle(); // the first now waits for its folder
    EXPECT_TRUE(session->isStarting());
    const Handle<void> second = run(session->activate());
    main.runUntilIdle();
    EXPECT_EQ(keyboardError(second), KeyboardMicrophoneError::busy());
    settle();
    EXPECT_NO_THROW(first.get());
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(driver->starts, 1);
}

TEST_F(KeyboardMicrophoneSessionTests, ADeactivationOvertakesAnActivationThatIsPreparing) {
    const Handle<void> activation = run(session->activate());
    main.runUntilIdle();
    // The folder step is still queued on the background executor here, so the deactivation arrives
    // before the driver could be started. That is why starts stays at 0 and the activation ends as
    // cancelled, with no failure text.
    const Handle<void> closing = run(session->deactivate());
    main.runUntilIdle();
    settle();
    EXPECT_TRUE(endedCancelled(activation));
    EXPECT_TRUE(closing.done());
    EXPECT_FALSE(session->isStarting());
    EXPECT_FALSE(session->isActive());
    EXPECT_FALSE(session->lastFailure().has_value());
    EXPECT_EQ(driver->starts, 0);
}

TEST_F(KeyboardMicrophoneSessionTests, ATakeIsWrittenAsAPrivateM4aFile) {
    activate();
    int recordingChanges = 0;
    const Subscription watching =
        session->observe(Property::isRecording, [&] { ++recordingChanges; });
    session->beginTake();
    EXPECT_TRUE(session->isRecording());
    driver->deliver(10);
    const KeyboardAudioTake take = finish();
    EXPECT_FALSE(session->isRecording());
    EXPECT_FALSE(session->isFinishing());
    EXPECT_EQ(recordingChanges, 2);
    EXPECT_FALSE(session->lastFailure().has_value());

    EXPECT_EQ(take.url.parent_path(), takes);
    EXPECT_EQ(take.url.extension(), ".m4a");
    // Parsing and printing again must give the same text, so the name is an identifier in the
    // spelling uuidString() uses, not just something that parses.
    const auto id = Uuid::parse(take.url.stem().string());
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->uuidString(), take.url.stem().string());
    EXPECT_NEAR(take.duration, 1.0, 0.01);
    EXPECT_EQ(modeOf(take.url), 0600U);
    const auto probe = testsupport::AudioFileProbe::read(take.url);
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->codec, "aac");
    EXPECT_EQ(probe->sampleRate, 16000);
    EXPECT_EQ(probe->channels, 1);
    EXPECT_EQ(filesIn(takes).size(), 1U); // the session keeps finished takes for their consumer
}

TEST_F(KeyboardMicrophoneSessionTests, GuardsRefuseWithoutTouchingTheLastFailure) {
    EXPECT_EQ(thrownBy([&] { session->beginTake(); }), KeyboardMicrophoneError::inactive());
    EXPECT_FALSE(std::filesystem::exists(takes)); // no file, not even a folder
    activate();

    const Handle<KeyboardAudioTake> none = run(session->finishTake());
    settle();
    EXPECT_EQ(keyboardError(none), KeyboardMicrophoneError::noTake());

    session->beginTake();
    EXPECT_EQ(thrownBy([&] { session->beginTake(); }), KeyboardMicrophoneError::busy());
    driver->deliver(3);

    const Handle<KeyboardAudioTake> finishing = run(session->finishTake());
    main.runUntilIdle(); // the writer is being finished in the background
    EXPECT_TRUE(session->isFinishing());
    EXPECT_EQ(thrownBy([&] { session->beginTake(); }), KeyboardMicrophoneError::busy());
    const Handle<KeyboardAudioTake> twice = run(session->finishTake());
    main.runUntilIdle();
    EXPECT_EQ(keyboardError(twice), KeyboardMicrophoneError::busy());
    const Handle<void> activation = run(session->activate());
    main.runUntilIdle();
    EXPECT_EQ(keyboardError(activation), KeyboardMicrophoneError::busy());
    settle();
    EXPECT_NO_THROW(finishing.get());
    // The refusals since the activation, one for a missing take and four for a busy session,
    // reached their callers alone.
    EXPECT_FALSE(session->lastFailure().has_value());
}

TEST_F(KeyboardMicrophoneSessionTests, AStaleGenerationIsIgnored) {
    activate();
    const Handle<void> closing = run(session->deactivate());
    settle();
    activate();
    ASSERT_EQ(driver->targets.size(), 2U);
    // These refer to elements of the driver's list, which grows with an activation, so they hold
    // only while the test starts no further one.
    const auto& stale = driver->targets[0];
    const auto& current = driver->targets[1];
    EXPECT_NE(stale.sink, current.sink);
    EXPECT_EQ(current.sink, session->sink());

    session->beginTake();
    for (int i = 0; i < 3; ++i) {
        stale.sink->receive(testsupport::toneBuffer(4800), 100 + i); // the old activation's audio
    }
    stale.onInterrupted();
    settle();
    EXPECT_FALSE(session->wasInterrupted());
    EXPECT_FALSE(session->lastFailure().has_value());
    EXPECT_EQ(current.sink->snapshot().bufferCount, 0U);

    // Ten buffers made 1.0 second in the earlier test, so these five make 0.5; stale buffers would
    // have made the take longer.
    driver->deliver(5);
    const KeyboardAudioTake take = finish();
    EXPECT_NEAR(take.duration, 0.5, 0.01); // only this activation's buffers
}

TEST_F(KeyboardMicrophoneSessionTests, ATakeWithoutAudioIsIncompleteAndDeleted) {
    activate();
    session->beginTake();
    const Handle<KeyboardAudioTake> finishing = run(session->finishTake());
    settle();
    EXPECT_EQ(keyboardError(finishing), KeyboardMicrophoneError::incompleteAudio());
    EXPECT_TRUE(filesIn(takes).empty());
    EXPECT_FALSE(session->isRecording());
    EXPECT_FALSE(session->isFinishing());
    EXPECT_EQ(session->lastFailure(), "The audio could not be saved completely. Please try again.");
}

// A writer that fails part-way has still closed a playable file of the audio before the
// failure; handing that on would pass a truncated take off as the whole one.
TEST_F(KeyboardMicrophoneSessionTests, ATakeWhoseWriterFailedIsNotASuccess) {
    makeWriter = [] {
        // The counter sits behind a shared pointer, so copies of the callback count together. Only
        // the third call throws and a later one would write again, so the failure cannot be judged
        // from the last write.
        auto calls = std::make_shared<int>(0);
        return std::make_shared<LiveAudioTap>([calls](AacFileWriter& file, const PCMBuffer& b) {
            if (++*calls == 3) {
                throw std::runtime_error("disk full");
            }
            file.write(b);
        });
    };
    // Replaces the session from SetUp(), which was built while makeWriter was still empty.
    session = make();
    activate();
    session->beginTake();
    driver->deliver(6);
    const Handle<KeyboardAudioTake> finishing = run(session->finishTake());
    settle();
    EXPECT_EQ(keyboardError(finishing), KeyboardMicrophoneError::incompleteAudio());
    EXPECT_TRUE(filesIn(takes).empty());
    EXPECT_EQ(session->lastFailure(), "The audio could not be saved completely. Please try again.");
    EXPECT_TRUE(logs.contains("audio", "Audio recording writer failed; capture is incomplete"));
}

TEST_F(KeyboardMicrophoneSessionTests, ACancellationOvertakesAFinishAndDeletesItsFile) {
    activate();
    session->beginTake();
    driver->deliver(5);
    // The finish stops at its background step with its file not yet handed over, and the
    // cancellation is made in that gap. The finish then ends as cancelled, its file is deleted and
    // no failure text is left.
    const Handle<KeyboardAudioTake> finishing = run(session->finishTake());
    main.runUntilIdle();
    ASSERT_TRUE(session->isFinishing());
    const Handle<void> cancelling = run(session->cancelTake());
    main.runUntilIdle();
    EXPECT_TRUE(session->isCancelling());
    settle();
    EXPECT_TRUE(endedCancelled(finishing));
    EXPECT_TRUE(cancelling.done());
    EXPECT_TRUE(filesIn(takes).empty());
    EXPECT_FALSE(session->lastFailure().has_value());
    EXPECT_FALSE(session->isCancelling());
    EXPECT_FALSE(session->isFinishing());
}

TEST_F(KeyboardMicrophoneSessionTests, ACallerThatStopsWaitingGetsNoFile) {
    activate();
    session->beginTake();
    driver->deliver(5);
    const Handle<KeyboardAudioTake> finishing = run(session->finishTake());
    main.runUntilIdle();
    // This cancels the caller's task, not the take as cancelTake() would. The file is deleted in
    // both cases, but here a failure text is kept, where cancelTake() leaves none.
    finishing.cancel();
    settle();
    EXPECT_TRUE(endedCancelled(finishing));
    EXPECT_TRUE(filesIn(takes).empty());
    EXPECT_TRUE(session->lastFailure().has_value());
    EXPECT_FALSE(session->isFinishing());
}

TEST_F(KeyboardMicrophoneSessionTests, ASecondCancelWaitsForTheFirst) {
    activate();
    session->beginTake();
    driver->deliver(2);
    const Handle<void> first = run(session->cancelTake());
    main.runUntilIdle(); // the clean-up waits for the background
    EXPECT_TRUE(session->isCancelling());
    // The second call joins the clean-up already under way. It is not refused as busy, and it
    // stays pending until the background has run.
    const Handle<void> second = run(session->cancelTake());
    main.runUntilIdle();
    EXPECT_FALSE(second.done());
    settle();
    EXPECT_TRUE(first.done());
    EXPECT_TRUE(second.done());
    EXPECT_FALSE(session->isCancelling());
    EXPECT_FALSE(session->isRecording());
    EXPECT_TRUE(filesIn(takes).empty());
    session->beginTake(); // the session takes the next one
    EXPECT_TRUE(session->isRecording());
}

TEST_F(KeyboardMicrophoneSessionTests, DeactivatingTwiceDropsTheTakeOnce) {
    activate();
    session->beginTake();
    driver->deliver(3);
    // The deactivation stops at its background step with a take still open, which is when
    // isStopping() can be seen. The second call has to wait there too.
    const Handle<void> first = run(session->deactivate());
    main.runUntilIdle();
    EXPECT_TRUE(session->isStopping());
    const Handle<void> second = run(session->deactivate());
    main.runUntilIdle();
    EXPECT_FALSE(second.done());
    settle();
    EXPECT_TRUE(first.done());
    EXPECT_TRUE(second.done());
    EXPECT_FALSE(session->isActive());
    EXPECT_FALSE(session->isStopping());
    EXPECT_FALSE(session->sink()->isAccepting());
    EXPECT_TRUE(filesIn(takes).empty());
    EXPECT_EQ(thrownBy([&] { session->beginTake(); }), KeyboardMicrophoneError::inactive());
}

TEST_F(KeyboardMicrophoneSessionTests, DestructionDropsATakeInTheBackground) {
    activate();
    session->beginTake();
    driver->deliver(3);
    const auto sink = session->sink();
    const int stops = driver->stops;
    // Destruction has no task to wait for, so stopping the driver and closing the sink must happen
    // at once, before an executor runs. Deleting the file may take background work, hence the
    // settle() that follows.
    session.reset();
    EXPECT_EQ(driver->stops, stops + 1);
    EXPECT_FALSE(sink->isAccepting());
    settle();
    EXPECT_TRUE(filesIn(takes).empty());
}

TEST_F(KeyboardMicrophoneSessionTests, AnInterruptionBlocksTakesUntilTheNextActivation) {
    activate();
    int notified = 0;
    session->setOnInterrupted([&] { ++notified; });
    driver->targets[0].onInterrupted(); // from the audio thread, in real life
    driver->targets[0].onInterrupted();
    settle();
    EXPECT_TRUE(session->wasInterrupted());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(session->lastFailure(),
              "Your device stopped the microphone. Open the app to continue.");
    EXPECT_EQ(thrownBy([&] { session->beginTake(); }), KeyboardMicrophoneError::inactive());

    // The refusal is lifted by closing and opening the session again; the new activation clears
    // both the flag and the failure text.
    const Handle<void> closing = run(session->deactivate());
    settle();
    activate();
    EXPECT_FALSE(session->wasInterrupted());
    EXPECT_FALSE(session->lastFailure().has_value());
    session->beginTake();
    EXPECT_TRUE(session->isRecording());
}

TEST_F(KeyboardMicrophoneSessionTests, TheLevelIsPublishedAndASilentMicrophoneIsClosed) {
    activate();
    int notified = 0;
    session->setOnInterrupted([&] { ++notified; });
    session->beginTake();
    driver->deliver(1, 0.5F);
    main.advanceBy(100ms);
    EXPECT_GT(session->inputLevel(), 0.3F);
    EXPECT_FLOAT_EQ(session->inputLevel(), session->sink()->snapshot().inputLevel);

    // Delivering steadily for longer than the time-out keeps it open.
    for (int i = 0; i < 30; ++i) {
        driver->deliver(1);
        main.advanceBy(100ms);
    }
    EXPECT_TRUE(session->isActive());
    // The last buffer came 100 ms before this step, so 1900 ms more make 2.0 seconds of silence,
    // which is still accepted. The next 200 ms make 2.2 seconds, and the session has closed by
    // then, so the limit lies in between.
    main.advanceBy(1900ms);
    EXPECT_TRUE(session->isActive());
    main.advanceBy(200ms);
    settle();
    EXPECT_FALSE(session->isActive());
    EXPECT_FALSE(session->isRecording());
    EXPECT_EQ(session->lastFailure(),
              "The microphone did not deliver audio. Open the app and try again.");
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(filesIn(takes).empty());
}

// Runs the session with its default folder, by pointing XDG_CACHE_HOME into the scratch folder so
// that the user's real cache is left alone.
class KeyboardTakesFolderTests : public KeyboardMicrophoneSessionTests {
protected:
    void SetUp() override {
        // The variable must be set before the session exists and stay set until it has closed. The
        // base SetUp() is not called, as it would build a session with the override.
        cache_.emplace(std::vector<testsupport::ScopedEnvironment::Change>{
            {"XDG_CACHE_HOME", (root / "cache").string()}});
        session = make(false);
    }
    void TearDown() override {
        KeyboardMicrophoneSessionTests::TearDown();
        cache_.reset();
    }
    std::optional<testsupport::ScopedEnvironment> cache_;
};

TEST_F(KeyboardTakesFolderTests, EveryLevelOfTheDefaultFolderIsPrivate) {
    activate();
    const auto app = root / "cache" / "dev.eriverizav.ori";
    EXPECT_EQ(session->directory(), app / "DudezuVere" / "KeyboardTakes");
    EXPECT_EQ(KeyboardMicrophoneSession::defaultTakesFolder(),
              app / "DudezuVere" / "KeyboardTakes");
    // Looks at each level below the cache directory, since a parent that others can write to would
    // let them replace the private folder beneath it.
    for (const auto& level : {app, app / "DudezuVere", app / "DudezuVere" / "KeyboardTakes"}) {
        EXPECT_TRUE(isPrivateDirectory(level)) << level;
    }
}

TEST_F(KeyboardTakesFolderTests, ALinkOnTheWayIsRefused) {
    const auto app = root / "cache" / "dev.eriverizav.ori";
    const auto elsewhere = root / "elsewhere";
    std::filesystem::create_directories(app);
    std::filesystem::create_directories(elsewhere);
    // create_directories leaves the mode to the umask. Making this level private by hand means the
    // link below it is the one thing left to refuse.
    std::filesystem::permissions(app, std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink(elsewhere, app / "DudezuVere");

    const Handle<void> activation = run(session->activate());
    settle();
    // The refusal comes as a file system error and not as a KeyboardMicrophoneError, and it comes
    // before the directory is set or the driver is started.
    EXPECT_THROW(activation.get(), std::filesystem::filesystem_error);
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(session->lastFailure().has_value());
    EXPECT_FALSE(session->directory().has_value());
    EXPECT_EQ(driver->starts, 0);
    EXPECT_TRUE(filesIn(elsewhere).empty());
}

} // namespace
} // namespace orlune
