/*
 * Checks what heartbeats and session endings do to the shared keyboard voice state. The tests
 * write commands and phases through the store, as the controller or the keyboard would, then call
 * the IPC's immediate operations and look at the snapshots they return. Times are passed in
 * explicitly, so nothing waits on a real clock. SetUp must attach the store and open a session
 * first, because an IPC without a store refuses its operations.
 */
#include "Core/Async/ManualExecutor.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceIPC.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orlune {
namespace {

using Command = KeyboardVoiceCommand;
using Phase = KeyboardVoicePhase;
using Kind = KeyboardVoiceError::Kind;

const Date kStart = Date::fromSecondsSinceReferenceDate(800000000);

// Seconds after the session's start, so at(1.5) is one and a half seconds into it.
Date at(double s) {
    return kStart.adding(s);
}

struct IPCFixture : testing::Test {
    testsupport::TempDirectory temp{"orlune-kv-ipc"};
    KeyboardVoiceStore store{KeyboardVoiceStorage(temp.path() / "KeyboardVoice")};
    ManualExecutor executor;
    std::shared_ptr<KeyboardVoiceIPC> ipc = KeyboardVoiceIPC::make(executor);
    Uuid session;
    // Tests pass this same request to the heartbeat, because a heartbeat for another request
    // leaves the take's phase alone.
    KeyboardVoiceRequest request{Uuid::random(), Uuid::random(), std::nullopt};

    void SetUp() override {
        ipc->setStore(store);
        session = store.startKeyboardSession(300, "On this computer.", kStart).sessionID;
    }
    // The heartbeat both hands over the posted start command and moves the session to recording,
    // which the tests rely on. No request is passed, since no take is running yet. The heartbeat
    // time left behind is at(0).
    void startTake() {
        store.post(Command{Uuid::random(), session, Command::Start{request}}, kStart);
        ASSERT_TRUE(ipc->heartbeatNow(session, std::nullopt, 0, std::nullopt, kStart).command);
    }
};

TEST_F(IPCFixture, WithoutAStoreEveryOperationIsUnavailable) {
    auto empty = KeyboardVoiceIPC::make(executor);
    try {
        empty->heartbeatNow(session, std::nullopt, 0, std::nullopt, kStart);
        ADD_FAILURE();
    } catch (const KeyboardVoiceError& e) {
        EXPECT_EQ(e.kind(), Kind::storageUnavailable);
    }
}

TEST_F(IPCFixture, HeartbeatRefreshRules) {
    startTake();
    struct Row {
        const char* name;
        double at;
        std::optional<Phase> takePhase;
        float level;
        Phase phase;
        // Expected time of the last write, which differs from the time of the call when nothing
        // was written.
        double heartbeat;
        std::optional<float> stored;
    };
    // Each row runs on the state the previous one left.
    const std::vector<Row> rows{
        {"half a second: nothing written", 0.5, std::nullopt, 0.3f, Phase::recording, 0,
         std::nullopt},
        {"one second: level republished", 1.0, std::nullopt, 3.0f, Phase::recording, 1.0, 1.0f},
        {"not a number is 0", 2.0, std::nullopt, NAN, Phase::recording, 2.0, 0.0f},
        {"take transcribing: at once", 2.2, Phase::transcribing, 0.5f, Phase::transcribing, 2.2,
         std::nullopt},
        {"take polishing", 2.3, Phase::polishing, 0.5f, Phase::polishing, 2.3, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto update =
            ipc->heartbeatNow(session, request, row.level, row.takePhase, at(row.at));
        EXPECT_EQ(update.snapshot.phase, row.phase) << row.name;
        EXPECT_EQ(update.snapshot.heartbeatAt, at(row.heartbeat)) << row.name;
        EXPECT_EQ(update.snapshot.audioLevel, row.stored) << row.name;
    }
    // Another request never moves the phase.
    const KeyboardVoiceRequest other{Uuid::random(), Uuid::random(), std::nullopt};
    // The session is already polishing, so transcribing would show as a step back if the foreign
    // request were accepted.
    EXPECT_EQ(ipc->heartbeatNow(session, other, 0, Phase::transcribing, at(2.4)).snapshot.phase,
              Phase::polishing);
}

// A retired session still gets fresh heartbeats but accepts no commands and shows no level, even
// though 0.5 is passed in. Closed is final: the later failed publish and the second retirement do
// not bring the session back, and a heartbeat then reports closed with no command instead of
// throwing.
TEST_F(IPCFixture, HeartbeatOnRetiredAndClosedSessions) {
    startTake();
    store.retireSession(session, at(0.1));
    const auto retired = ipc->heartbeatNow(session, request, 0.5f, std::nullopt, at(1.5));
    EXPECT_FALSE(retired.snapshot.acceptingCommands);
    EXPECT_EQ(retired.snapshot.heartbeatAt, at(1.5));
    EXPECT_FALSE(retired.snapshot.audioLevel);
    store.publish(session,
                  {Phase::closed, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
                  at(1.6));
    store.publish(session, {Phase::failed, request, "x", std::nullopt, std::nullopt, false},
                  at(1.7));
    store.retireSession(session, at(1.8));
    const auto closed = ipc->heartbeatNow(session, request, 0.5f, std::nullopt, at(5));
    EXPECT_EQ(closed.snapshot.phase, Phase::closed);
    EXPECT_FALSE(closed.command);
}

// Ending a session with a finished text stops new commands but keeps the result and its note for
// the keyboard to claim, here at 2 s. By 200 s the unclaimed result has lapsed, and the same call
// closes the session.
TEST_F(IPCFixture, EndSessionKeepsAnUnclaimedResult) {
    startTake();
    store.publish(session, {Phase::completed, request, "note", "text", std::nullopt, false}, at(1));
    const auto after = ipc->endSessionNow(session, at(2));
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->acceptingCommands);
    EXPECT_EQ(after->result, "text");
    EXPECT_EQ(after->message, "note");
    // Once the result's life has ended the session is closed, and ending again still works.
    const auto later = ipc->endSessionNow(session, at(200));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->phase, Phase::closed);
}

// With no request there is nothing to keep, so the session closes at once. After a newer session
// has started on the same store, ending the old one is refused as stale, which keeps a late caller
// from closing its successor.
TEST_F(IPCFixture, EndSessionWithoutARequestCloses) {
    const auto after = ipc->endSessionNow(session, at(1));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->phase, Phase::closed);
    store.startKeyboardSession(300, "On this computer.", at(2));
    try {
        ipc->endSessionNow(session, at(3));
        ADD_FAILURE();
    } catch (const KeyboardVoiceError& e) {
        EXPECT_EQ(e.kind(), Kind::staleSession);
    }
}

} // namespace
} // namespace orlune
