// The inline player's widget over a scripted player: what it shows at rest, while playing and
// while dragged, what assistive technology reads, and the keyboard.

#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "tests/OrluneUI/Content/FakeAudioPlayback.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>
#include <chrono>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using Answer = test::FakeAudioPlayback::Answer;
using test::spoken;

// Each view is a child of the window's root widget, which owns it, so tests hold plain pointers
// and never delete them.
class AudioPlayerViewTest : public ::testing::Test {
protected:
    // The views go first, so the tickers they cancel run out before the executor goes.
    ~AudioPlayerViewTest() override {
        test::deleteChildren(window.root);
        window.executor.runUntilIdle();
    }

    // No layout sizes the view, so its height is asked for here, at a width of 400. A test that
    // makes the content taller has to resize the view itself. The view is shown at once, because
    // hiding and showing also drive playback.
    AudioPlayerView* make(double duration, std::vector<Answer> answers,
                          const std::filesystem::path& file = "/audio/take.m4a") {
        playback = std::make_shared<test::FakeAudioPlayback>(std::move(answers));
        auto* view = new AudioPlayerView(file, duration, &window.root, playback);
        view->setGeometry(10, 10, 400, view->heightForWidth(400));
        window.show();
        return view;
    }
    // Turns a fraction of the file into a point on the slider, leaving 9 pixels free at each end.
    // On a slider 218 pixels wide, 0.5 gives 9 + 0.5 * 200 = 109, the middle. The cast drops part
    // of a pixel, so tests compare the resulting seconds with a tolerance.
    QPoint scrubberPoint(AudioPlayerView* view, double fraction) {
        QSlider* s = view->scrubber();
        return {static_cast<int>(9 + fraction * (s->width() - 18)), s->height() / 2};
    }

    test::Window window;
    std::shared_ptr<test::FakeAudioPlayback> playback;
};

TEST_F(AudioPlayerViewTest, AtRestItShowsTheWholeLengthLeftAndReadsAsThePartsSay) {
    AudioPlayerView* view = make(85, {Answer::opens(85)});
    EXPECT_EQ(view->timeText(), "-1:25");
    EXPECT_EQ(view->scrubber()->value(), 0);
    EXPECT_EQ(view->height(), 68) << "12 + 44 + 12";
    EXPECT_EQ(view->playPauseButton()->size(), QSize(44, 44));
    EXPECT_TRUE(playback->opened.empty()) << "nothing is touched before a play";

    EXPECT_EQ(view->objectName(), "audio.player");
    EXPECT_EQ(view->playPauseButton()->objectName(), "audio.playPause");
    EXPECT_EQ(spoken(view->playPauseButton()).name, "Play");
    EXPECT_EQ(spoken(view->playPauseButton()).role, QAccessible::Button);
    EXPECT_EQ(spoken(view->scrubber()).name, "Scrubber");
    EXPECT_EQ(spoken(view->scrubber()).role, QAccessible::Slider);
    EXPECT_GE(spoken(view).children, 3) << "a container whose parts stay separate elements";
    // The time has to be found as the name of one of the player's children. If the container were
    // read as a single element, a screen reader could not reach the time apart from the controls.
    bool readsTheTime = false;
    QAccessibleInterface* player = QAccessible::queryAccessibleInterface(view);
    for (int i = 0; i < player->childCount(); ++i) {
        readsTheTime = readsTheTime || player->child(i)->text(QAccessible::Name) == "-1:25";
    }
    EXPECT_TRUE(readsTheTime);

    // Goes through the accessibility interface instead of a mouse click, so a button that reacted
    // to the pointer alone would fail here.
    test::pressAccessibly(view->playPauseButton());
    EXPECT_TRUE(view->model().isPlaying()) << "pressed as a screen reader does";
    EXPECT_EQ(spoken(view->playPauseButton()).name, "Pause");
    EXPECT_EQ(view->timeText(), "0:00") << "the elapsed time while playing";
}

TEST_F(AudioPlayerViewTest, LengthsFromTheFileAndLabelsOfAnHourAndMore) {
    AudioPlayerView* unknown = make(0, {Answer::opens(60)});
    EXPECT_EQ(unknown->timeText(), "-0:00");
    unknown->playPauseButton()->click();
    // The first click loads the file and plays, which shows elapsed time. The second pauses, so
    // the label returns to the time left: all 60 s, since the position never moved.
    unknown->playPauseButton()->click();
    EXPECT_EQ(unknown->timeText(), "-1:00") << "the file's own length once loaded";

    // 3725 s is 3600 + 2 * 60 + 5, and the minutes gain a leading zero once there is an hour.
    AudioPlayerView* longer = make(3725, {Answer::opens(3725)});
    EXPECT_EQ(longer->timeText(), "-1:02:05");
}

// The label counts up during a drag even though nothing plays, and goes back to the time left on
// release: at the middle of 60 s it reads 0:30 and then -0:30.
TEST_F(AudioPlayerViewTest, DraggingAPausedPlayerShowsTheThumbsTimeAndStartsNothing) {
    AudioPlayerView* view = make(60, {Answer::opens(60)});
    QSlider* slider = view->scrubber();
    QTest::mousePress(slider, Qt::LeftButton, {}, scrubberPoint(view, 0.1));
    EXPECT_TRUE(view->isScrubbing());
    QTest::mouseMove(slider, scrubberPoint(view, 0.5));
    EXPECT_NEAR(view->model().currentTime(), 30, 0.25)
        << "the audio follows the thumb (to a pixel)";
    EXPECT_EQ(view->timeText(), "0:30");
    QTest::mouseRelease(slider, Qt::LeftButton, {}, scrubberPoint(view, 0.5));
    EXPECT_FALSE(view->isScrubbing());
    EXPECT_EQ(view->timeText(), "-0:30");
    EXPECT_FALSE(view->model().isPlaying());
    // A player exists because the drag had to load the file in order to seek; it was never told to
    // play.
    EXPECT_EQ(playback->last->plays, 0);
}

// Pressing at three quarters of 60 s seeks to 45 s. Since the audio was playing before the press,
// the release has to call play() once more, which makes two in all.
TEST_F(AudioPlayerViewTest, ReleasingWhilePlayingPlaysOnFromThere) {
    AudioPlayerView* view = make(60, {Answer::opens(60)});
    view->playPauseButton()->click();
    window.executor.advanceBy(300ms);
    QSlider* slider = view->scrubber();
    QTest::mousePress(slider, Qt::LeftButton, {}, scrubberPoint(view, 0.75));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, scrubberPoint(view, 0.75));
    EXPECT_TRUE(view->model().isPlaying());
    EXPECT_EQ(playback->last->plays, 2) << "played again from the released place";
    EXPECT_NEAR(playback->last->position, 45, 0.25);
    EXPECT_EQ(view->timeText(), "0:45");
    window.executor.advanceBy(100ms);
    // The scrubber counts to 10,000 for the whole file, so 45 of 60 s is 7500. The allowance of 40
    // steps is 0.24 s, about the same as for the position above.
    EXPECT_NEAR(view->scrubber()->value(), 7500, 40) << "the ticker moves the thumb";
}

TEST_F(AudioPlayerViewTest, TwoQuickPressesPlayAndPauseAndEndOnTheTimeLeft) {
    AudioPlayerView* view = make(85, {Answer::opens(85)});
    view->playPauseButton()->click();
    // The clock does not move between the clicks, so no tick can deliver this position. The label
    // gets 85 - 10 = 75 s, or 1:15, from the read that pausing makes.
    playback->last->position = 10;
    view->playPauseButton()->click();
    EXPECT_FALSE(view->model().isPlaying());
    EXPECT_EQ(view->timeText(), "-1:15");
    EXPECT_EQ(spoken(view->playPauseButton()).name, "Play");
}

TEST_F(AudioPlayerViewTest, TheEndOfTheFileShowsItAtRestAgain) {
    AudioPlayerView* view = make(85, {Answer::opens(85)});
    view->playPauseButton()->click();
    playback->last->position = 40;
    // One tick moves the thumb off 0, so finding it at 0 afterwards proves the rewind.
    window.executor.advanceBy(100ms);
    playback->last->finishPlaying();
    EXPECT_EQ(spoken(view->playPauseButton()).name, "Play");
    EXPECT_EQ(view->scrubber()->value(), 0);
    EXPECT_EQ(view->timeText(), "-1:25");
}

TEST_F(AudioPlayerViewTest, LeavingTheScreenStopsAndComingBackShowsItAtTheStart) {
    AudioPlayerView* view = make(85, {Answer::opens(85)});
    view->playPauseButton()->click();
    playback->last->position = 20;
    window.executor.advanceBy(100ms);
    // Hiding is a full stop and not a pause: the session claim goes back and the position returns
    // to 0. That is why the whole length shows when the view comes back.
    view->hide();
    EXPECT_FALSE(view->model().isPlaying());
    EXPECT_EQ(playback->last->stops, 1);
    EXPECT_FALSE(playback->last->playing) << "the sound ended";
    EXPECT_FALSE(view->model().sessionClaimed());
    view->show();
    EXPECT_FALSE(view->model().isPlaying()) << "appearing again does not resume";
    EXPECT_EQ(view->timeText(), "-1:25");
    EXPECT_EQ(view->scrubber()->value(), 0);
}

TEST_F(AudioPlayerViewTest, GivenAnotherFileItPlaysThatFile) {
    AudioPlayerView* view = make(85, {Answer::opens(85), Answer::opens(12)}, "/audio/first.m4a");
    view->playPauseButton()->click();
    // Kept separately because `last` moves on to the new player once the second file opens.
    const auto first = playback->last;
    view->setSource("/audio/second.m4a", 12);
    EXPECT_EQ(first->stops, 1) << "the first recording stops";
    // The given length shows before the second file is opened; opening waits for the next play.
    EXPECT_EQ(view->timeText(), "-0:12");
    view->playPauseButton()->click();
    ASSERT_EQ(playback->opened.size(), 2u);
    EXPECT_EQ(playback->opened.back(), "/audio/second.m4a");
    EXPECT_TRUE(view->model().isPlaying());
    // Setting the same source again must do nothing, or a refresh with unchanged values would cut
    // off a recording that is playing.
    view->setSource("/audio/second.m4a", 12);
    EXPECT_TRUE(view->model().isPlaying()) << "the same file changes nothing";
}

TEST_F(AudioPlayerViewTest, WithoutASoundServerALineSaysWhy) {
    AudioPlayerView* view =
        make(85, {Answer::noServer("The sound server isn’t running (Connection refused).")});
    const KitLabel* reason = view->findChild<KitLabel*>();
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->isHidden());
    view->playPauseButton()->click();
    EXPECT_FALSE(view->model().isPlaying());
    EXPECT_EQ(spoken(view->playPauseButton()).name, "Play") << "it does not look as if playing";
    // The reason adds a line to the height the view asks for, so the test applies the new height
    // by hand, as a layout would.
    view->resize(400, view->heightForWidth(400));
    EXPECT_FALSE(reason->isHidden());
    EXPECT_EQ(reason->text(),
              "Can’t play this recording. The sound server isn’t running (Connection refused).");
    EXPECT_EQ(spoken(const_cast<KitLabel*>(reason)).name, reason->text());
    EXPECT_GT(view->height(), 68) << "the line sits inside the plate";
}

TEST_F(AudioPlayerViewTest, TheKeyboardReachesTheButtonAndTheScrubber) {
    AudioPlayerView* view = make(60, {Answer::opens(60)});
    // Starting from the root gives Tab a known place: the first press reaches the button and the
    // next one the scrubber.
    window.root.setFocus();
    QTest::keyClick(&window.root, Qt::Key_Tab);
    EXPECT_TRUE(view->playPauseButton()->hasFocus());
    QTest::keyClick(view->playPauseButton(), Qt::Key_Space);
    EXPECT_TRUE(view->model().isPlaying());
    QTest::keyClick(view->playPauseButton(), Qt::Key_Tab);
    ASSERT_TRUE(view->scrubber()->hasFocus());
    // Page Up moves by a tenth of the length, so 60 s gives 6 s. No virtual time has passed since
    // the play, so the step starts from 0.
    QTest::keyClick(view->scrubber(), Qt::Key_PageUp);
    EXPECT_NEAR(view->model().currentTime(), 6, 0.01) << "a tenth of the file further";
}

} // namespace
} // namespace orlune
