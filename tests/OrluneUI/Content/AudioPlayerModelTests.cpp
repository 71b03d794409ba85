// The inline player's logic with a scripted player, in virtual time.

#include "Core/Async/ManualExecutor.hpp"
#include "OrluneUI/Content/Audio/AudioPlayerModel.hpp"
#include "OrluneUI/Content/Audio/AudioTime.hpp"
#include "OrluneUI/Content/Audio/PlaybackSessionCoordinator.hpp"
#include "tests/OrluneUI/Content/FakeAudioPlayback.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using Answer = test::FakeAudioPlayback::Answer;
using Property = AudioPlayerModel::Property;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The count lives in a shared coordinator that outlasts a single test, so a test notes it first
// and then expects before + n instead of a fixed number.
std::int64_t sessions() {
    return PlaybackSessionCoordinator::shared().refCount().activeCount;
}

// Time moves only when a test advances the executor. Members are destroyed in reverse order, so
// the executor, declared first, outlives the playback and the models that were given it.
class AudioPlayerModelTest : public ::testing::Test {
protected:
    // The test body's own pointers are gone by now, so clearing the vector lets the models go.
    // Running the executor afterwards lets work left by their cancelled tickers finish while the
    // executor still exists.
    ~AudioPlayerModelTest() override {
        models.clear();
        executor.runUntilIdle();
    }

    // The answers are used up one per attempt to open the file, in the order given. Each call
    // replaces `playback`, so after a second call `playback->last` no longer leads to the earlier
    // model's player.
    std::shared_ptr<AudioPlayerModel> make(double duration, std::vector<Answer> answers) {
        playback = std::make_shared<test::FakeAudioPlayback>(std::move(answers));
        auto model = AudioPlayerModel::make("/audio/take.m4a", duration, playback, executor);
        models.push_back(model);
        return model;
    }

    ManualExecutor executor;
    std::shared_ptr<test::FakeAudioPlayback> playback;
    // A second owner for each model. A test that wants a model destroyed early has to clear this
    // vector as well as drop its own pointer.
    std::vector<std::shared_ptr<AudioPlayerModel>> models;
};

// Seconds are rounded to a whole number before they are split, so a carry runs through every
// field: 3599.5 becomes 3600 and reads 1:00:00, not 59:60. Hours appear only from 3600 s on. Huge
// values stop at 1e12 s, which is 277777777 h, 46 min and 40 s, so the conversion to an integer
// cannot overflow.
TEST(AudioTime, FormatsMinutesAndHoursAndCountsNonNumbersAsZero) {
    const std::vector<std::pair<double, std::string>> cases{
        {-5, "0:00"},        {0, "0:00"},         {0.4, "0:00"},        {0.5, "0:01"},
        {59, "0:59"},        {59.5, "1:00"},      {725, "12:05"},       {3599.4, "59:59"},
        {3599.5, "1:00:00"}, {3661, "1:01:01"},   {7325, "2:02:05"},    {36000, "10:00:00"},
        {kNaN, "0:00"},      {kInfinity, "0:00"}, {-kInfinity, "0:00"}, {1e300, "277777777:46:40"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(AudioTime::format(seconds), text) << seconds;
    }
}

// A length that is zero, negative or not finite gives 0 in both directions, which rules out a
// division by zero.
TEST(AudioTime, ProgressAndSecondsClampToTheLength) {
    struct Case {
        double current;
        double duration;
        double progress;
    };
    for (const Case c :
         {Case{30, 60, 0.5}, Case{90, 60, 1}, Case{-4, 60, 0}, Case{10, 0, 0}, Case{10, -5, 0},
          Case{kNaN, 60, 0}, Case{10, kNaN, 0}, Case{10, kInfinity, 0}}) {
        EXPECT_DOUBLE_EQ(AudioTime::progress(c.current, c.duration), c.progress)
            << c.current << " of " << c.duration;
    }
    struct Seek {
        double fraction;
        double duration;
        double seconds;
    };
    // The result stays between 0 and the length: 1.7 of 60 gives 60 rather than 102, and -0.2
    // gives 0 rather than -12. NaN needs handling of its own, because every ordering comparison
    // with it is false and a plain clamp would pass it through.
    for (const Seek s : {Seek{0.5, 60, 30}, Seek{1.7, 60, 60}, Seek{-0.2, 60, 0}, Seek{0.5, -8, 0},
                         Seek{kNaN, 60, 0}, Seek{0.5, kNaN, 0}}) {
        EXPECT_DOUBLE_EQ(AudioTime::seconds(s.fraction, s.duration), s.seconds)
            << s.fraction << " of " << s.duration;
    }
}

// A stated length that is negative or NaN shows as 0. Once a play or a seek has loaded the file,
// its length wins if it is usable: 29.7 replaces 30, while a file reporting 0 or NaN leaves the
// stated 85 or 12 in place.
TEST_F(AudioPlayerModelTest, TheGivenLengthShowsUntilTheFileSaysItsOwn) {
    struct Case {
        double given;
        double file;
        double before;
        double after;
        bool bySeek;
    };
    for (const Case c : {Case{-3, 12.4, 0, 12.4, false}, Case{30, 29.7, 30, 29.7, false},
                         Case{30, 29.7, 30, 29.7, true}, Case{85, 0, 85, 85, false},
                         Case{kNaN, 12.4, 0, 12.4, true}, Case{12, kNaN, 12, 12, false}}) {
        // Each round has a new fake, so the empty list of opened files below speaks for this case
        // alone.
        const auto model = make(c.given, {Answer::opens(c.file)});
        EXPECT_EQ(model->duration(), c.before) << c.given;
        EXPECT_TRUE(playback->opened.empty()) << "no file touched before a play or seek";
        if (c.bySeek) {
            model->seek(0);
        } else {
            model->play();
        }
        EXPECT_EQ(model->duration(), c.after) << c.given << " then " << c.file;
        // The fixture keeps every model alive until teardown, so each round stops its own rather
        // than leaving it playing into the next.
        model->stop();
    }
}

// The script holds a single answer, so the first seek opens the file and the three after it have
// to reuse that player.
TEST_F(AudioPlayerModelTest, SeeksClampToTheFileAndLoadItFirst) {
    const auto model = make(60, {Answer::opens(60)});
    struct Case {
        double fraction;
        double seconds;
    };
    for (const Case c : {Case{0.5, 30}, Case{1.7, 60}, Case{-0.2, 0}, Case{kNaN, 0}}) {
        model->seek(c.fraction);
        EXPECT_EQ(model->currentTime(), c.seconds) << c.fraction;
        // The player has to receive the clamped second as well; otherwise the sound and the shown
        // time would part.
        EXPECT_EQ(playback->last->seeks.back(), c.seconds) << c.fraction;
    }
    EXPECT_EQ(playback->opened.size(), 1u) << "loaded once";
    EXPECT_FALSE(model->isPlaying()) << "a seek does not start playing";
    // The NaN seek came last and left the position at 0, so the full minute remains.
    EXPECT_EQ(model->remainingText(), "-1:00");
}

TEST_F(AudioPlayerModelTest, TextsAndProgress) {
    const auto model = make(95, {Answer::opens(95)});
    EXPECT_EQ(model->remainingText(), "-1:35");
    EXPECT_EQ(model->elapsedText(), "0:00");
    model->seek(10.0 / 95);
    EXPECT_EQ(model->remainingText(), "-1:25");
    EXPECT_EQ(model->elapsedText(), "0:10");
    EXPECT_NEAR(model->progress(), 10.0 / 95, 1e-12);

    // Past the end (a file longer than its stated length) never goes below 0:00.
    playback->last->position = 100;
    model->play();
    executor.advanceBy(100ms);
    // The model keeps the position as the player reports it, and only the derived values are
    // limited: 95 - 100 shows as 0:00 and 100 / 95 as 1.
    EXPECT_EQ(model->currentTime(), 100);
    EXPECT_EQ(model->remainingText(), "-0:00");
    EXPECT_EQ(model->progress(), 1);
    model->stop();

    // With a length of 0 the progress is 0 rather than the NaN that 0 / 0 would give. Nothing here
    // plays or seeks, so the unreadable answer is not used.
    const auto unknown = make(0, {Answer::unreadable()});
    EXPECT_EQ(unknown->remainingText(), "-0:00");
    EXPECT_EQ(unknown->progress(), 0);
}

TEST_F(AudioPlayerModelTest, TheTickerCopiesThePositionTenTimesASecondWhilePlaying) {
    const auto model = make(60, {Answer::opens(60)});
    model->play();
    const auto& player = *playback->last;
    EXPECT_TRUE(model->isPlaying());
    EXPECT_TRUE(model->isTicking());
    // Work queued by play() runs before the clock moves, so the steps of 99 ms and 1 ms below
    // count from the start of playing.
    executor.runUntilIdle();
    playback->last->position = 0.7;
    executor.advanceBy(99ms);
    EXPECT_EQ(model->currentTime(), 0) << "the first update comes 0.1 s after the start";
    executor.advanceBy(1ms);
    EXPECT_EQ(model->currentTime(), 0.7);
    // Taking the count first leaves out earlier reads. One second at one read per 100 ms then adds
    // exactly 10.
    const int reads = player.positionReads;
    executor.advanceBy(1s);
    EXPECT_EQ(player.positionReads - reads, 10);

    // No time passes between this line and the pause, so 4.2 can reach the model only if pause()
    // reads the player itself.
    playback->last->position = 4.2;
    model->pause();
    EXPECT_EQ(model->currentTime(), 4.2) << "exact at the moment of the pause";
    EXPECT_FALSE(model->isTicking());
    playback->last->position = 9;
    const int paused = player.positionReads;
    executor.advanceBy(2s);
    EXPECT_EQ(player.positionReads, paused) << "no ticks while paused";
    EXPECT_EQ(model->currentTime(), 4.2);
    EXPECT_EQ(executor.nextTimer(), std::nullopt) << "nothing wakes up while paused";
}

// Each play() has to cancel the ticker before it. Were the earlier ones left running, three
// tickers would read the position 30 times in the second measured here instead of 10.
TEST_F(AudioPlayerModelTest, PlayingAgainRestartsTheOneTicker) {
    const auto model = make(60, {Answer::opens(60)});
    model->play();
    executor.advanceBy(50ms);
    model->play();
    model->play();
    executor.runUntilIdle();
    const int reads = playback->last->positionReads;
    executor.advanceBy(1s);
    EXPECT_EQ(playback->last->positionReads - reads, 10) << "exactly one ticker runs";
    EXPECT_EQ(playback->last->plays, 3);
    model->stop();
}

TEST_F(AudioPlayerModelTest, TheEndOfTheFileRewindsBothPlacesAndKeepsTheClaim) {
    const std::int64_t before = sessions();
    const auto model = make(2, {Answer::opens(2)});
    model->play();
    executor.advanceBy(300ms);
    // Reports the end of the file as the player would. The model has to rewind the player too, not
    // just its own time, because the next play goes on from wherever the player stands.
    playback->last->finishPlaying();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_FALSE(model->isTicking());
    EXPECT_EQ(model->currentTime(), 0);
    EXPECT_EQ(playback->last->position, 0) << "the player is rewound too";
    EXPECT_EQ(model->remainingText(), "-0:02");
    EXPECT_TRUE(model->sessionClaimed());
    EXPECT_EQ(sessions(), before + 1);
    model->play();
    EXPECT_EQ(playback->last->position, 0) << "the next play starts from the beginning";
    model->stop();
    EXPECT_EQ(sessions(), before);
}

// A claim belongs to a model, not to a play: play, pause and play again add one, and the first
// stop gives that one back.
TEST_F(AudioPlayerModelTest, StopShowsAndPlaysFromTheStartAndGivesTheClaimBack) {
    const std::int64_t before = sessions();
    const auto model = make(60, {Answer::opens(60)});
    model->play();
    model->pause();
    model->play();
    EXPECT_EQ(sessions(), before + 1) << "one claim however often it plays";
    playback->last->position = 20;
    executor.advanceBy(100ms);
    model->stop();
    EXPECT_EQ(sessions(), before);
    EXPECT_FALSE(model->sessionClaimed());
    EXPECT_EQ(model->currentTime(), 0);
    EXPECT_EQ(playback->last->position, 0);
    EXPECT_TRUE(model->hasPlayer()) << "the player is kept for the next play";

    const auto second = make(60, {Answer::opens(60)});
    const auto third = make(60, {Answer::opens(60)});
    second->play();
    third->play();
    EXPECT_EQ(sessions(), before + 2) << "two players at once";
    second->stop();
    third->stop();
    // The claim went back with the stop before, so a repeated stop has none left to release.
    third->stop();
    EXPECT_EQ(sessions(), before);
    const auto never = make(60, {Answer::opens(60)});
    never->stop();
    EXPECT_EQ(sessions(), before) << "stopping one that never played changes nothing";
    PlaybackSessionCoordinator::shared().release();
    EXPECT_EQ(sessions(), std::max<std::int64_t>(before - 1, 0)) << "never below 0";
    // The direct release above took a claim that this test did not make. With a starting count of
    // 1 it fell to 0 and is raised again here; with 0 the release changed nothing, so there is
    // nothing to restore.
    if (before > 0) {
        PlaybackSessionCoordinator::shared().claim();
    }
}

// Both calls return true only when the count crosses between 0 and 1, so a caller can tell the
// first claim and the last release from those between. A decrement at 0 returns false and leaves
// the count at 0.
TEST(PlaybackSessionRefCount, ReportsTheFirstAndTheLastClaim) {
    PlaybackSessionRefCount count;
    EXPECT_FALSE(count.decrement());
    EXPECT_EQ(count.activeCount, 0);
    EXPECT_TRUE(count.increment());
    EXPECT_FALSE(count.increment());
    EXPECT_FALSE(count.decrement());
    EXPECT_TRUE(count.decrement());
    EXPECT_EQ(count.activeCount, 0);
}

// A failed open is not remembered. The play, the seek and the second play each try again and use
// one answer, so the third attempt succeeds.
TEST_F(AudioPlayerModelTest, AFileThatCannotBeReadChangesNothingAndIsTriedAgain) {
    const std::int64_t before = sessions();
    const auto model = make(85, {Answer::unreadable(), Answer::unreadable(), Answer::opens(85)});
    model->play();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_FALSE(model->hasPlayer());
    EXPECT_EQ(model->remainingText(), "-1:25");
    EXPECT_EQ(model->unavailableReason(), std::nullopt) << "silent";
    model->seek(0.5);
    EXPECT_EQ(model->currentTime(), 0) << "a seek does nothing either";
    EXPECT_EQ(sessions(), before);
    model->play();
    EXPECT_TRUE(model->isPlaying()) << "the third attempt found the file";
    EXPECT_EQ(playback->opened.size(), 3u);
    model->stop();
}

// Unlike an unreadable file, a lost sound server leaves a reason to show. The text is passed on
// word for word and stays until a play succeeds.
TEST_F(AudioPlayerModelTest, WithoutASoundServerItSaysWhyAndDoesNotLookPlaying) {
    const std::int64_t before = sessions();
    const auto model =
        make(85, {Answer::noServer("The sound server isn’t running (Connection refused)."),
                  Answer::opens(85)});
    model->play();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_FALSE(model->isTicking());
    EXPECT_EQ(model->unavailableReason(), "The sound server isn’t running (Connection refused).");
    EXPECT_EQ(sessions(), before);
    model->play();
    EXPECT_TRUE(model->isPlaying());
    EXPECT_EQ(model->unavailableReason(), std::nullopt) << "gone once it plays";
    model->stop();
}

TEST_F(AudioPlayerModelTest, APlayerThatRefusesToStartDoesNotShowPlaying) {
    const std::int64_t before = sessions();
    const auto model = make(85, {Answer::opens(85)});
    // A seek loads the player without starting it, which gives the test a player to set the
    // refusal on before the first play.
    model->seek(0);
    playback->last->refuseToStart = "The connection to the sound server was lost.";
    model->play();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_FALSE(model->isTicking());
    EXPECT_FALSE(model->sessionClaimed()) << "nothing plays, nothing is claimed";
    EXPECT_EQ(sessions(), before);
    EXPECT_EQ(model->unavailableReason(), "The connection to the sound server was lost.");
    playback->last->refuseToStart.reset();
    // The script has only one answer, so this play has to succeed with the player that refused
    // before.
    model->play();
    EXPECT_TRUE(model->isPlaying());
    model->stop();
}

TEST_F(AudioPlayerModelTest, OutputLostPartWayEndsPlayingAndSaysWhy) {
    const auto model = make(85, {Answer::opens(85)});
    model->play();
    // An end with a message goes the same way as an ordinary end, stopping and rewinding, and also
    // leaves the message as the reason.
    playback->last->finishPlaying("The connection to the sound server was lost.");
    EXPECT_FALSE(model->isPlaying());
    EXPECT_EQ(model->currentTime(), 0);
    EXPECT_EQ(model->unavailableReason(), "The connection to the sound server was lost.");
    model->stop();
}

TEST_F(AudioPlayerModelTest, APositionThatIsNoNumberNeverReachesTheModel) {
    const auto model = make(60, {Answer::opens(60)});
    model->play();
    // The time is first moved to 12, so the 0 expected later shows that NaN was replaced and not
    // merely that nothing was ever copied.
    playback->last->position = 12;
    executor.advanceBy(100ms);
    playback->last->position = kNaN;
    executor.advanceBy(100ms);
    EXPECT_EQ(model->currentTime(), 0);
    EXPECT_EQ(model->elapsedText(), "0:00");
    playback->last->position = -kInfinity;
    // pause() copies the position outside the ticker, so the infinite value tests that second path
    // into the model's time.
    model->pause();
    EXPECT_EQ(model->currentTime(), 0);
    EXPECT_EQ(model->remainingText(), "-1:00");
    model->stop();
}

TEST_F(AudioPlayerModelTest, ObserversHearOnlyRealChanges) {
    const auto model = make(60, {Answer::opens(60)});
    // The callbacks hold a reference to this map, so it is declared before the subscriptions and
    // destroyed after them. Looking up a property that was never heard creates a 0, which the
    // checks below rely on.
    std::map<Property, int> heard;
    std::vector<Subscription> subscriptions;
    for (const Property p :
         {Property::duration, Property::currentTime, Property::isPlaying, Property::player,
          Property::ticker, Property::sessionClaimed, Property::unavailableReason}) {
        subscriptions.push_back(model->observe(p, [&heard, p] { ++heard[p]; }));
    }
    model->play();
    EXPECT_EQ(heard[Property::player], 1);
    EXPECT_EQ(heard[Property::isPlaying], 1);
    EXPECT_EQ(heard[Property::sessionClaimed], 1);
    EXPECT_EQ(heard[Property::duration], 0) << "the file says the same length";
    EXPECT_EQ(heard[Property::unavailableReason], 0);
    // Five ticks pass with the position still at 0; copying an equal value must not notify.
    executor.advanceBy(500ms);
    EXPECT_EQ(heard[Property::currentTime], 0) << "the position did not move";
    playback->last->position = 1;
    executor.advanceBy(100ms);
    EXPECT_EQ(heard[Property::currentTime], 1);
    model->pause();
    // The second pause finds the player already paused, so isPlaying stays at two changes: one for
    // the start and one for the first pause.
    model->pause();
    EXPECT_EQ(heard[Property::isPlaying], 2);
    EXPECT_EQ(heard[Property::ticker], 2) << "started, then cancelled";
    model->stop();
}

TEST_F(AudioPlayerModelTest, AReleasedModelLeavesNoTickerAndSilencesItsPlayer) {
    auto model = make(60, {Answer::opens(60)});
    model->play();
    executor.advanceBy(250ms);
    // This handle stays usable after the player itself has gone, so the test can still read its
    // flag and send a late end of playback.
    const auto player = playback->last;
    models.clear();
    model.reset();
    EXPECT_TRUE(player->destroyed) << "the player, and with it the sound, goes";
    executor.runUntilIdle();
    EXPECT_EQ(executor.nextTimer(), std::nullopt) << "the ticker ended";
    // The end of playback of a player posted before its model went finds nothing.
    player->finishPlaying();
}

} // namespace
} // namespace orlune
