#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "OrluneSpeech/Scripted/FakeSpeechTranscriber.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using E = TranscriptEvent;
using Events = std::vector<TranscriptEvent>;

// Collects a take's events in virtual time, noting when each arrived.
struct Collector {
    Events events;
    std::vector<ManualExecutor::TimePoint> times;
    bool ended = false;
};

Task<void> collect(Stream<TranscriptEvent> stream, Collector* out, ManualExecutor* executor,
                   std::size_t stopAfter) {
    while (out->events.size() < stopAfter) {
        auto event = co_await stream.next();
        if (!event) {
            out->ended = true;
            co_return;
        }
        out->events.push_back(*event);
        out->times.push_back(executor->now());
    }
}

class FakeSpeechTranscriberTest : public ::testing::Test {
protected:
    Collector take(FakeSpeechTranscriber& transcriber, std::size_t stopAfter = SIZE_MAX) {
        Collector out;
        Handle<void> handle =
            spawn(executor_, collect(transcriber.transcribe("en-US"), &out, &executor_, stopAfter));
        executor_.runUntilIdle();
        executor_.advanceBy(std::chrono::seconds(60));
        EXPECT_TRUE(handle.done());
        return out;
    }

    ManualExecutor executor_;
};

struct ScriptCase {
    const char* script;
    std::optional<std::size_t> interruptAfterWords;
    std::vector<Events> takes; // the last one is checked twice: it replays
};

class FakeSpeechTranscriberScripts : public FakeSpeechTranscriberTest,
                                     public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(FakeSpeechTranscriberScripts, PlaysEachTakeThenReplaysTheLast) {
    const ScriptCase& c = GetParam();
    FakeSpeechTranscriber transcriber =
        FakeSpeechTranscriber::fromScript(executor_, c.script, 0ns, c.interruptAfterWords);
    EXPECT_EQ(transcriber.engine(), TranscriptionEngine::fake);
    for (const Events& expected : c.takes) {
        const Collector out = take(transcriber);
        EXPECT_EQ(out.events, expected);
        EXPECT_TRUE(out.ended);
    }
    EXPECT_EQ(take(transcriber).events, c.takes.back());
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FakeSpeechTranscriberScripts,
    ::testing::Values(
        ScriptCase{
            "hello world",
            std::nullopt,
            {{E::volatile_("hello"), E::volatile_("hello world"), E::finalized("hello world")}}},
        // The final text is the script as given, double space included.
        ScriptCase{
            "hello  world",
            std::nullopt,
            {{E::volatile_("hello"), E::volatile_("hello world"), E::finalized("hello  world")}}},
        ScriptCase{"one two three",
                   2,
                   {{E::volatile_("one"), E::volatile_("one two"), E::interrupted("one two")},
                    {E::volatile_("three"), E::finalized("three")}}},
        ScriptCase{"one two",
                   2,
                   {{E::volatile_("one"), E::volatile_("one two"), E::finalized("one two")}}},
        ScriptCase{"one two",
                   7,
                   {{E::volatile_("one"), E::volatile_("one two"), E::finalized("one two")}}},
        ScriptCase{"one two",
                   0,
                   {{E::interrupted("")},
                    {E::volatile_("one"), E::volatile_("one two"), E::finalized("one two")}}},
        ScriptCase{"", std::nullopt, {{E::finalized("")}}},
        // Only the space character splits words.
        ScriptCase{"a\tb c",
                   std::nullopt,
                   {{E::volatile_("a\tb"), E::volatile_("a\tb c"), E::finalized("a\tb c")}}}));

TEST_F(FakeSpeechTranscriberTest, PacesEventsOnTheExecutorsClock) {
    FakeSpeechTranscriber transcriber = FakeSpeechTranscriber::fromEvents(
        executor_, {E::volatile_("a"), E::volatile_("a b"), E::finalized("a b")}, 500ms);
    const ManualExecutor::TimePoint start = executor_.now();
    const Collector out = take(transcriber);
    ASSERT_EQ(out.times.size(), 3U);
    EXPECT_EQ(out.times[0] - start, 500ms);
    EXPECT_EQ(out.times[2] - start, 1500ms);
}

TEST_F(FakeSpeechTranscriberTest, AConsumerThatStopsEndsTheTakeWithoutTheRest) {
    FakeSpeechTranscriber transcriber = FakeSpeechTranscriber::fromEvents(
        executor_, {E::volatile_("a"), E::volatile_("a b"), E::finalized("a b")}, 500ms);
    Collector out;
    Handle<void> handle =
        spawn(executor_, collect(transcriber.transcribe("en-US"), &out, &executor_, SIZE_MAX));
    executor_.advanceBy(700ms); // inside the second pause
    handle.cancel();
    executor_.advanceBy(std::chrono::seconds(5));
    EXPECT_TRUE(handle.done());
    EXPECT_EQ(out.events, Events{E::volatile_("a")});
    // Nothing is left running on the executor.
    EXPECT_FALSE(executor_.nextTimer().has_value());
}

TEST_F(FakeSpeechTranscriberTest, RequestStopChangesNothing) {
    FakeSpeechTranscriber transcriber =
        FakeSpeechTranscriber::fromScript(executor_, "keep going on", 100ms);
    Collector out;
    Handle<void> handle =
        spawn(executor_, collect(transcriber.transcribe("en-US"), &out, &executor_, SIZE_MAX));
    executor_.advanceBy(150ms);
    transcriber.beginRun();
    transcriber.requestStop();
    executor_.advanceBy(std::chrono::seconds(5));
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.events.back(), E::finalized("keep going on"));
}

TEST_F(FakeSpeechTranscriberTest, CopiesShareTheCursor) {
    FakeSpeechTranscriber first = FakeSpeechTranscriber::fromScript(executor_, "a b", 0ns, 1);
    FakeSpeechTranscriber copy = first;
    EXPECT_EQ(take(first).events.back(), E::interrupted("a"));
    EXPECT_EQ(take(copy).events.back(), E::finalized("b"));
}

TEST_F(FakeSpeechTranscriberTest, NoSegmentsPlaysAnEmptyTake) {
    FakeSpeechTranscriber transcriber(executor_, {}, 0ns);
    const Collector out = take(transcriber);
    EXPECT_TRUE(out.ended);
    EXPECT_TRUE(out.events.empty());
}

} // namespace
} // namespace orlune
