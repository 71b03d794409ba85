/*
 * Tests how a wait for the microphone's return is answered, and where the events behind that
 * answer come from. Most tests post began and ended events by hand through a fake source, while a
 * manual executor decides when the waiting coroutine runs and when time passes. The last test
 * suspends and resumes a real recording source under a running engine and expects the same pair of
 * events. Observation starts before a wait does, so that events can reach it.
 */
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"
#include "OrluneSpeech/Capture/AudioSessionInterruptionResume.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using Event = InterruptionEvent;

// Calls the handlers directly on the posting thread, so an event has been handed over when post
// returns. A handler must not remove itself during post, because erasing the entry being visited
// would break the loop.
class FakeEventSource final : public InterruptionEventSource {
public:
    std::uint64_t addObserver(Handler handler) override {
        // Tokens start at 1 and are not reused after a removal, since the counter only grows.
        handlers_.emplace(++next_, std::move(handler));
        return next_;
    }
    void removeObserver(std::uint64_t token) override { handlers_.erase(token); }
    void post(Event event) {
        for (const auto& [token, handler] : handlers_) {
            handler(event);
        }
    }
    std::size_t observers() const { return handlers_.size(); }

private:
    std::map<std::uint64_t, Handler> handlers_;
    std::uint64_t next_ = 0;
};

// Expected in the log exactly when a wait is answered with true.
constexpr std::string_view kResumed = "interruption ended; microphone is ours again";

class InterruptionResumeTests : public ::testing::Test {
protected:
    ManualExecutor executor;
    LogCapture logs;
    std::shared_ptr<FakeEventSource> source = std::make_shared<FakeEventSource>();
    // Declared after `source` because members are initialised in order and this one takes the
    // source as an argument.
    AudioSessionInterruptionResume resume{Duration::seconds(10), source};
};

// One row of the table. `needsTimeout` marks rows whose events do not settle the wait, so only the
// 10 second limit ends it.
struct WaitCase {
    std::string name;
    std::vector<Event> before; // posted before the wait
    std::vector<Event> during; // posted once the wait runs
    bool answer;
    bool needsTimeout;
};

class InterruptionWait : public InterruptionResumeTests,
                         public ::testing::WithParamInterface<WaitCase> {};

TEST_P(InterruptionWait, AnswersTrueOnlyForAnEndThatMayResume) {
    resume.startObserving();
    for (const Event e : GetParam().before) {
        source->post(e);
    }
    auto wait = spawn(executor, resume.waitForResume());
    // Brings the wait to its suspension point first; otherwise the `during` events would arrive
    // before it and test the same thing as `before`.
    executor.runUntilIdle();
    for (const Event e : GetParam().during) {
        source->post(e);
    }
    executor.runUntilIdle();
    // Checked before the clock moves, which separates an answer given by an event from one given
    // by the timeout.
    EXPECT_EQ(wait.done(), !GetParam().needsTimeout);
    if (GetParam().needsTimeout) {
        // Matches the limit given to `resume` in the fixture. The executor's time is moved by
        // hand, so nothing really waits.
        executor.advanceBy(10s);
        executor.runUntilIdle();
    }
    ASSERT_TRUE(wait.done());
    EXPECT_EQ(wait.get(), GetParam().answer);
    EXPECT_EQ(logs.contains("audio", kResumed), GetParam().answer);
}

// An end counts only after a beginning: ended(true) alone leaves the wait open until the timeout
// answers false. After a beginning, ended(true) answers true and ended(false) answers false, both
// without the timeout.
INSTANTIATE_TEST_SUITE_P(
    Table, InterruptionWait,
    ::testing::Values(
        WaitCase{"BeganThenEndedResumes", {}, {Event::began(), Event::ended(true)}, true, false},
        WaitCase{"EndedWithoutPermission", {}, {Event::began(), Event::ended(false)}, false, false},
        WaitCase{"EndWithoutBeginningWaitsForTheTimeout", {}, {Event::ended(true)}, false, true},
        WaitCase{
            "BufferedChangeAnswersAtOnce", {Event::began(), Event::ended(true)}, {}, true, false},
        WaitCase{"BeganOnlyTimesOut", {}, {Event::began()}, false, true}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(InterruptionResumeTests, StopObservingDuringAWaitAnswersFalse) {
    resume.startObserving();
    auto wait = spawn(executor, resume.waitForResume());
    executor.runUntilIdle();
    // The pending wait must be answered by this call alone, as the clock is not advanced.
    resume.stopObserving();
    executor.runUntilIdle();
    ASSERT_TRUE(wait.done());
    EXPECT_FALSE(wait.get());
    EXPECT_EQ(source->observers(), 0U);
}

TEST_F(InterruptionResumeTests, WithoutASourceNothingIsObservedAndTheWaitIsFalse) {
    AudioSessionInterruptionResume none(Duration::seconds(10));
    none.startObserving();
    EXPECT_FALSE(runUntilIdle(executor, none.waitForResume()));
    resume.startObserving();
    resume.startObserving(); // restarting keeps one registration
    EXPECT_EQ(source->observers(), 1U);
}

// The Linux source of interruptions: the recording source suspended and resumed in a take.
TEST(PulseAudioInterruptionTests, SuspendingTheSourceBeginsAndResumingEndsAnInterruption) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    PulseAudioEngine engine;
    // Guards `events`, since the engine may call the observer from a thread other than the test's.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Event> events;
    engine.addObserver([&](Event e) {
        std::lock_guard guard(lock);
        events.push_back(e);
        changed.notify_all();
    });
    const AudioFormat format = engine.inputFormat();
    ASSERT_TRUE(format.isUsable());
    // The samples do not matter here; the tap only lets the engine record, so that the suspension
    // falls within a running take.
    engine.installTap(4096, format, [](const PCMBuffer&) {});
    engine.start();
    // Waits at most 5 seconds. Testing the count under the lock also covers an event that arrived
    // before the wait began.
    auto waitFor = [&](std::size_t count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 5s, [&] { return events.size() >= count; });
    };
    ASSERT_EQ(testsupport::SpeechFixtures::run({"pactl", "suspend-source", server->source(), "1"}),
              0);
    // The beginning has to arrive before the source is resumed, so the two changes are observed
    // one at a time.
    EXPECT_TRUE(waitFor(1));
    ASSERT_EQ(testsupport::SpeechFixtures::run({"pactl", "suspend-source", server->source(), "0"}),
              0);
    EXPECT_TRUE(waitFor(2));
    engine.stop();
    engine.removeTap();
    std::lock_guard guard(lock);
    // Compares the whole list, so an extra event from starting or stopping the engine would fail
    // the test as well.
    EXPECT_EQ(events, (std::vector<Event>{Event::began(), Event::ended(true)}));
}

} // namespace
} // namespace orlune
