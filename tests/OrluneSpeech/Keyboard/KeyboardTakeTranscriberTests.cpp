/*
 * Runs a KeyboardTakeTranscriber against scripted callbacks and a scripted file transcriber, and
 * checks the events it streams and the order of the callbacks. In a normal run beginRun() and a
 * listener start the take, requestStop() ends it, and the finished file is transcribed and
 * deleted. The shared Script lets a test set failures beforehand and logs the calls made. One
 * manual executor carries the work, so a test chooses when a stop, a second listener or a
 * cancellation arrives.
 */
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Keyboard/KeyboardTakeTranscriber.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orlune {

namespace {

using E = TranscriptEvent;
using Events = std::vector<TranscriptEvent>;

// A whole-file transcriber that answers from a script.
class ScriptedFileTranscriber final : public AudioTranscribing {
public:
    std::string text = "hello there";
    std::exception_ptr failure;
    std::vector<std::filesystem::path> files;

    TranscriptionEngine engine() const override { return TranscriptionEngine::moonshine; }
    // Not a coroutine itself, so the path is noted at the call; the reply is left to answer(),
    // whose task yields the text or the failure.
    Task<std::string> transcribe(std::filesystem::path file, std::string,
                                 std::vector<std::string>) override {
        files.push_back(file);
        return answer(text, failure);
    }

private:
    // Takes its values by copy, so they live in the coroutine's own frame and later changes to the
    // script do not reach a reply under way. Because of co_return the rethrow happens inside the
    // coroutine and comes out through the task.
    static Task<std::string> answer(std::string text, std::exception_ptr failure) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return text;
    }
};

// The take's callbacks as the test scripts them, with the calls they saw.
struct Script {
    std::vector<std::string> calls;
    std::exception_ptr beginFailure;
    std::exception_ptr finishFailure;
    bool interrupted = false;
    std::filesystem::path file;
};

// The pointer is passed by value so that the coroutine keeps the script alive until it has
// finished. The call is logged before the failure, so a failing begin is listed too.
Task<void> scriptedBegin(std::shared_ptr<Script> s) {
    s->calls.push_back("begin");
    if (s->beginFailure) {
        std::rethrow_exception(s->beginFailure);
    }
    co_return;
}
Task<std::filesystem::path> scriptedFinish(std::shared_ptr<Script> s) {
    s->calls.push_back("finish");
    if (s->finishFailure) {
        std::rethrow_exception(s->finishFailure);
    }
    std::ofstream(s->file) << "audio";
    co_return s->file;
}
Task<void> scriptedCancel(std::shared_ptr<Script> s) {
    s->calls.push_back("cancel");
    co_return;
}
Task<bool> scriptedInterrupted(std::shared_ptr<Script> s) {
    s->calls.push_back("interrupted?");
    co_return s->interrupted;
}

using Outcome = testsupport::TranscriptOutcome;
using testsupport::drainTranscript;
using testsupport::orluneErrorOf;

class KeyboardTakeTranscriberTests : public ::testing::Test {
protected:
    void SetUp() override {
        script->file = root / "take.m4a";
        // The lambdas are plain functions that call the coroutines above, each handing over its
        // own copy of the pointer. If the lambdas were coroutines, their captures would belong to
        // the lambda object and not to the coroutine frame.
        transcriber = KeyboardTakeTranscriber::make(
            files,
            {[s = script] { return scriptedBegin(s); }, [s = script] { return scriptedFinish(s); },
             [s = script] { return scriptedCancel(s); },
             [s = script] { return scriptedInterrupted(s); }},
            executor);
    }
    void TearDown() override {
        executor.runUntilIdle();
        std::filesystem::remove_all(root);
    }

    // Drains the stream into an Outcome that holds both the events and the error, so a failed take
    // is read from error rather than thrown by get().
    Handle<Outcome> listen(const std::string& locale = "en-US") {
        return spawn(executor, drainTranscript(transcriber->transcribe(locale, {"Orlune"})));
    }

    ManualExecutor executor;
    std::filesystem::path root = testsupport::SpeechFixtures::scratchFolder("keyboard-transcriber");
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<ScriptedFileTranscriber> files = std::make_shared<ScriptedFileTranscriber>();
    std::shared_ptr<KeyboardTakeTranscriber> transcriber;
};

TEST_F(KeyboardTakeTranscriberTests, ATakeIsRecordedUntilStoppedThenTranscribedAndDeleted) {
    EXPECT_EQ(transcriber->engine(), TranscriptionEngine::moonshine);
    transcriber->beginRun();
    const Handle<Outcome> outcome = listen();
    executor.runUntilIdle();
    EXPECT_EQ(script->calls, std::vector<std::string>{"begin"}); // recording, waiting for stop
    EXPECT_TRUE(transcriber->isBusy());
    transcriber->requestStop();
    executor.runUntilIdle();
    ASSERT_TRUE(outcome.done());
    EXPECT_FALSE(outcome.get().error);
    EXPECT_EQ(outcome.get().events, (Events{E::transcribing(), E::finalized("hello there")}));
    EXPECT_EQ(script->calls, (std::vector<std::string>{"begin", "finish", "interrupted?"}));
    EXPECT_EQ(files->files, std::vector<std::filesystem::path>{script->file});
    // scriptedFinish() created this file and no callback removes it, so its absence shows that the
    // transcriber deleted it.
    EXPECT_FALSE(std::filesystem::exists(script->file));
    EXPECT_FALSE(transcriber->isBusy());
}

TEST_F(KeyboardTakeTranscriberTests, AStopBeforeTheTakeStartsEndsItAsSoonAsItBegins) {
    transcriber->beginRun();
    // The stop is remembered: the run is already open, so the take that starts later finishes
    // without waiting for another one.
    transcriber->requestStop();
    const Handle<Outcome> outcome = listen();
    executor.runUntilIdle();
    ASSERT_TRUE(outcome.done());
    EXPECT_EQ(outcome.get().events, (Events{E::transcribing(), E::finalized("hello there")}));
}

TEST_F(KeyboardTakeTranscriberTests, ASecondTakeWhileOneRunsIsRefused) {
    transcriber->beginRun();
    const Handle<Outcome> first = listen();
    executor.runUntilIdle();
    transcriber->beginRun(); // ignored while the take runs
    const Handle<Outcome> second = listen();
    executor.runUntilIdle();
    ASSERT_TRUE(second.done());
    EXPECT_TRUE(second.get().events.empty());
    EXPECT_EQ(orluneErrorOf(second.get().error),
              OrluneError::transcriberUnavailable("A keyboard take is already running."));
    // The refusal reaches the second listener alone, and the first take is still waiting for its
    // stop.
    EXPECT_FALSE(first.done());
    transcriber->requestStop();
    executor.runUntilIdle();
    EXPECT_EQ(first.get().events.size(), 2U);

    transcriber->beginRun();
    const Handle<Outcome> third = listen();
    transcriber->requestStop();
    executor.runUntilIdle();
    EXPECT_FALSE(third.get().error);
    EXPECT_EQ(third.get().events.size(), 2U);
}

TEST_F(KeyboardTakeTranscriberTests, AListenerThatLeavesCancelsTheTake) {
    transcriber->beginRun();
    const Handle<Outcome> outcome = listen();
    executor.runUntilIdle();
    // Leaving while the take waits for its stop calls cancel and not finish, so no file is made
    // and no event is sent.
    outcome.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(outcome.done());
    EXPECT_TRUE(outcome.get().events.empty());
    EXPECT_EQ(script->calls, (std::vector<std::string>{"begin", "cancel"}));
    EXPECT_FALSE(transcriber->isBusy());
}

TEST_F(KeyboardTakeTranscriberTests, InterruptedTakesKeepTheirWordsOrFail) {
    struct Case {
        std::string text;
        std::optional<TranscriptEvent> ending;
    };
    // No ending means the run is expected to fail: blank text after an interruption gives
    // recordingInterrupted and a cancel. Text with a word in it comes out as an interrupted event,
    // with its spaces untouched.
    const std::vector<Case> cases = {
        {" \n\t ", std::nullopt},
        {"  word  ", E::interrupted("  word  ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        script->calls.clear();
        script->interrupted = true;
        files->text = c.text;
        transcriber->beginRun();
        transcriber->requestStop();
        const Handle<Outcome> outcome = listen();
        executor.runUntilIdle();
        ASSERT_TRUE(outcome.done());
        EXPECT_FALSE(std::filesystem::exists(script->file));
        if (c.ending) {
            EXPECT_FALSE(outcome.get().error);
            EXPECT_EQ(outcome.get().events, (Events{E::transcribing(), *c.ending}));
        } else {
            EXPECT_EQ(outcome.get().events, Events{E::transcribing()});
            EXPECT_EQ(orluneErrorOf(outcome.get().error), OrluneError::recordingInterrupted());
            EXPECT_EQ(script->calls.back(), "cancel");
        }
    }
}

TEST_F(KeyboardTakeTranscriberTests, EveryFailureCancelsTheTakeAndEndsTheStream) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Events events;
        std::vector<std::string> calls;
    };
    // The same error is used for each stage, so the checks below show that it reaches the listener
    // unchanged wherever it arose.
    const auto failure = std::make_exception_ptr(OrluneError::noSpeechDetected());
    // The expected calls show how far each take got. The transcribing event is sent only after
    // finish has succeeded, so the first two cases have none, and a failure ends the run before
    // the interruption is asked about.
    const std::vector<Case> cases = {
        {"begin", [&] { script->beginFailure = failure; }, {}, {"begin", "cancel"}},
        {"finish", [&] { script->finishFailure = failure; }, {}, {"begin", "finish", "cancel"}},
        {"transcription",
         [&] { files->failure = failure; },
         {E::transcribing()},
         {"begin", "finish", "cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *script = Script{};
        // The reset above writes into the object the callbacks already share and also clears the
        // path, which has to be set again. arrange() must come after it, or its failure would be
        // wiped.
        script->file = root / "take.m4a";
        files->failure = nullptr;
        c.arrange();
        transcriber->beginRun();
        transcriber->requestStop();
        const Handle<Outcome> outcome = listen();
        executor.runUntilIdle();
        ASSERT_TRUE(outcome.done());
        EXPECT_EQ(outcome.get().events, c.events);
        EXPECT_EQ(orluneErrorOf(outcome.get().error), OrluneError::noSpeechDetected());
        EXPECT_EQ(script->calls, c.calls);
        EXPECT_FALSE(std::filesystem::exists(script->file));
        EXPECT_FALSE(transcriber->isBusy());
    }
}

TEST(KeyboardTakeTranscriberMakeTests, RefusesMissingParts) {
    ManualExecutor executor;
    KeyboardTakeTranscriber::Callbacks none;
    EXPECT_THROW(KeyboardTakeTranscriber::make(nullptr, none, executor), std::invalid_argument);
    // The first call lacks both parts; this one has a transcriber, so only the empty callbacks can
    // be the reason for the refusal.
    EXPECT_THROW(
        KeyboardTakeTranscriber::make(std::make_shared<ScriptedFileTranscriber>(), none, executor),
        std::invalid_argument);
}

} // namespace
} // namespace orlune
