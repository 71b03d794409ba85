/*
 * Checks the mapping from a keyboard voice session, or from a directly started take, to the status
 * shown to the user: phase, line of text, end time and available controls. Snapshots are built by
 * a helper and passed to fromSession with a fixed time, so nothing depends on the clock. The final
 * test covers a separate piece of state, the keyboard's page and its one-letter shift.
 */
#include "Core/Json/JsonCoding.hpp"
#include "Core/KeyboardVoice/AmbientVoiceStatus.hpp"
#include "Core/KeyboardVoice/KeyboardTypingState.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orlune {
namespace {

using Status = AmbientVoiceStatus;
using C = Status::Control;
using P = Status::Phase;

// Snapshots and calls share this instant, so expected end times can be compared exactly.
const Date kStart = Date::fromSecondsSinceReferenceDate(800000000);

// The heartbeat is at kStart and the expiry 300 seconds later. The accepting flag is passed apart
// from the phase so that retired sessions, which take no more commands, can be built in the middle
// of a take.
KeyboardVoiceSnapshot snapshotIn(KeyboardVoicePhase phase, bool accepting,
                                 std::optional<KeyboardVoiceDelivery> delivery = std::nullopt) {
    KeyboardVoiceSnapshot s;
    s.sessionID = Uuid::random();
    s.heartbeatAt = kStart;
    s.expiresAt = kStart.adding(300);
    s.phase = phase;
    s.acceptingCommands = accepting;
    // A ready or closed session has no take, so it carries no request; the other phases need one,
    // and its delivery decides how a completed take is shown.
    if (phase != KeyboardVoicePhase::ready && phase != KeyboardVoicePhase::closed) {
        s.request = KeyboardVoiceRequest{Uuid::random(), Uuid::random(), delivery};
    }
    return s;
}

TEST(AmbientVoiceStatus, BeforeTheFirstSnapshot) {
    // Without a snapshot, the second argument asks for the starting status. The third, which
    // stands for stopping, overrides it, and with neither set there is no status.
    const auto starting = Status::fromSession(std::nullopt, true, false, false, kStart);
    ASSERT_TRUE(starting);
    EXPECT_EQ(starting->line, "Starting microphone");
    // There is no snapshot to supply an expiry, so the end is 300 seconds after the time passed
    // in.
    EXPECT_EQ(starting->endsAt, kStart.adding(300));
    EXPECT_TRUE(starting->controls().empty());
    EXPECT_FALSE(Status::fromSession(std::nullopt, true, true, false, kStart));
    EXPECT_FALSE(Status::fromSession(std::nullopt, false, false, false, kStart));
}

TEST(AmbientVoiceStatus, FromSessionTable) {
    using K = KeyboardVoicePhase;
    const auto pb = KeyboardVoiceDelivery::pasteboard;
    struct Row {
        const char* name;
        KeyboardVoiceSnapshot snapshot;
        bool reshapeSource;
        // Empty means that no status is expected, in which case line and controls are not
        // compared.
        std::optional<P> phase;
        const char* line;
        std::vector<C> controls;
    };
    // A session that no longer accepts commands keeps its line while a take is in flight but loses
    // its controls, and shows nothing once completed or failed. A completed take reads as copied
    // only with pasteboard delivery; otherwise it reads as ready. The two reshape controls also
    // need a source text.
    const std::vector<Row> rows{
        {"ready",
         snapshotIn(K::ready, true),
         false,
         P::ready,
         "Tap Record, speak, then Finish",
         {C::record, C::end}},
        {"recording",
         snapshotIn(K::recording, true),
         false,
         P::recording,
         "Listening - tap Finish when done",
         {C::finish, C::end}},
        {"retiredRecording",
         snapshotIn(K::recording, false),
         false,
         P::recording,
         "Listening - tap Finish when done",
         {}},
        {"retiredPolishing",
         snapshotIn(K::polishing, false),
         false,
         P::polishing,
         "Polishing your words",
         {}},
        {"retiredCompleted", snapshotIn(K::completed, false), false, std::nullopt, "", {}},
        {"retiredFailed", snapshotIn(K::failed, false), false, std::nullopt, "", {}},
        {"copiedWithSource",
         snapshotIn(K::completed, true, pb),
         true,
         P::copied,
         "Copied - paste anywhere",
         {C::record, C::slackDM, C::linkedInPost, C::end}},
        {"copiedWithoutSource",
         snapshotIn(K::completed, true, pb),
         false,
         P::copied,
         "Copied - paste anywhere",
         {C::record, C::end}},
        {"completedWithoutDelivery",
         snapshotIn(K::completed, true),
         true,
         P::ready,
         "Tap Record, speak, then Finish",
         {C::record, C::end}},
        {"transcribing",
         snapshotIn(K::transcribing, true),
         false,
         P::transcribing,
         "Transcribing your words",
         {C::end}},
        {"failed",
         snapshotIn(K::failed, true),
         false,
         P::failed,
         "Couldn't finish - open Orlune for details",
         {C::record, C::end}},
    };
    for (const auto& row : rows) {
        const auto status =
            Status::fromSession(row.snapshot, false, false, row.reshapeSource, kStart);
        // Stopping on a mismatch here guarantees that row.phase holds a value when it is
        // dereferenced below.
        ASSERT_EQ(status.has_value(), row.phase.has_value()) << row.name;
        if (status) {
            EXPECT_EQ(status->phase, *row.phase) << row.name;
            EXPECT_EQ(status->line, row.line) << row.name;
            EXPECT_EQ(status->controls(), row.controls) << row.name;
            EXPECT_EQ(status->endsAt, row.snapshot.expiresAt) << row.name;
        }
    }
    // A closed session yields no status at all.
    EXPECT_FALSE(Status::fromSession(snapshotIn(K::closed, false), false, false, false, kStart));
    // Stopping takes the buttons away.
    const auto stopping =
        Status::fromSession(snapshotIn(K::recording, true), false, true, false, kStart);
    ASSERT_TRUE(stopping);
    EXPECT_FALSE(stopping->acceptsTakes);
}

TEST(AmbientVoiceStatus, FromStartAndJson) {
    // A status made by fromStart never offers End in these cases: a take can be paused, resumed or
    // finished, and has no controls while transcribing.
    EXPECT_TRUE(Status::fromStart(P::transcribing, kStart, "x").controls().empty());
    EXPECT_EQ(Status::fromStart(P::paused, kStart, "x").controls(),
              (std::vector<C>{C::resume, C::finish}));
    EXPECT_EQ(Status::fromStart(P::recording, kStart, "x").controls(),
              (std::vector<C>{C::pause, C::finish}));
    auto withStart = Status::fromStart(P::recording, kStart, "line");
    auto without = withStart;
    // The start time takes part in equality, and its key is left out of the JSON when it is empty.
    without.startedAt.reset();
    EXPECT_NE(withStart, without);
    EXPECT_FALSE(toJson(without).contains("startedAt"));
    EXPECT_EQ(fromJson<Status>(toJson(withStart)), withStart);
    EXPECT_EQ(Status::title(P::stalled), "Not hearing you");
    // Reshape controls borrow the symbol of the transform they trigger, so the two must change
    // together.
    EXPECT_EQ(Status::symbolName(C::slackDM), TextTransform::slackMessage().symbolName());
    EXPECT_EQ(Status::symbolName(C::linkedInPost), TextTransform::linkedInPost().symbolName());
    EXPECT_EQ(Status::transform(C::slackDM), TextTransform::slackMessage());
    // End reshapes nothing, so it maps to no transform.
    EXPECT_EQ(Status::transform(C::end), std::nullopt);
}

TEST(KeyboardTypingState, ShiftAppliesToOneLetter) {
    KeyboardTypingState state;
    state.toggleShift();
    // Upper-casing follows the full rule for ß, which becomes SS. The shift is used up by this
    // call, so the next letter stays lower case.
    EXPECT_EQ(state.text("straße"), "STRASSE");
    EXPECT_EQ(state.text("a"), "a");
    state.showNumbers();
    state.toggleShift();
    // Shift has no effect away from the letters page, so the flag remains false.
    EXPECT_EQ(state, (KeyboardTypingState{KeyboardTypingState::Page::numbers, false}));
    state.toggleSymbols();
    EXPECT_EQ(state.page, KeyboardTypingState::Page::symbols);
    state.toggleSymbols();
    EXPECT_EQ(state.page, KeyboardTypingState::Page::numbers);
    state.showLetters();
    // From letters the symbols toggle does nothing; symbols are reached through the numbers page.
    state.toggleSymbols();
    EXPECT_EQ(state.page, KeyboardTypingState::Page::letters);
}

} // namespace
} // namespace orlune
