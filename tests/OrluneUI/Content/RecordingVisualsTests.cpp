// The bar waveform and the listening rings: heights per source, still forms under reduce
// motion, and clocks that run only while shown.

#include "ContentTestSupport.hpp"
#include "Core/Audio/LiveAudioLevel.hpp"
#include "OrluneUI/Content/Recording/ListeningRings.hpp"
#include "OrluneUI/Content/Recording/WaveformBars.hpp"
#include "OrluneUI/Content/Recording/WaveformView.hpp"
#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <chrono>
#include <cmath>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using Source = WaveformView::Source;

// Compares bar heights within 0.005, which suits expected values written to two decimals. The size
// is asserted first because the loop indexes both vectors; a mismatch leaves this helper only, and
// the calling test goes on.
void expectHeights(const std::vector<double>& actual, const std::vector<double>& expected,
                   const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 0.005) << what << " bar " << i;
    }
}

// Seconds on the window's virtual clock.
double clockSeconds(const ManualExecutor& executor) {
    // Goes through a floating-point duration so that fractions of a second survive; the demo phase
    // is computed from this value.
    return std::chrono::duration<double>(executor.now().time_since_epoch()).count();
}

TEST(WaveformSource, EqualityByCaseAndLevels) {
    EXPECT_EQ(Source::live(), Source::live());
    EXPECT_EQ(Source::demo(), Source::demo());
    EXPECT_EQ(Source::levels({0.5F}), Source::levels({0.5F}));
    EXPECT_NE(Source::levels({}), Source::live());
    EXPECT_NE(Source::levels({0.5F}), Source::levels({0.5F, 0.5F}));
    EXPECT_NE(Source::live(), Source::demo());
}

TEST(WaveformView, DefaultColoursAreTheHeroAccentsInTurn) {
    EXPECT_EQ(WaveformView::defaultColors(),
              (std::vector<KitColor>{OrluneColors::heroAccentMuted, OrluneColors::heroAccent,
                                     OrluneColors::heroAccentLight}));
}

// Each row checks how a level list is spread over the bars. Levels map linearly between the
// minimum and maximum height, so 0 gives 6 and 1 gives 34 with the metrics below.
TEST(WaveformView, LevelsSourceHeightsByTable) {
    struct Case {
        const char* name;
        std::vector<float> levels;
        OrluneWaveformMetrics metrics;
        std::vector<double> expected;
    };
    // Three bars from 6 to 34 high. With the levels 0 and 1 the middle bar lies halfway between
    // the two and takes the later level, giving 34 rather than the blend of 20. A single level
    // fills the whole row.
    const OrluneWaveformMetrics three{3, 6, 34, 3, 4, 0, 0};
    const std::vector<Case> cases{
        {"an empty list is the floor", {}, OrluneWaveformMetrics::menuBar, {6, 6, 6, 6, 6}},
        {"[1] is the ceiling", {1}, OrluneWaveformMetrics::menuBar, {26, 26, 26, 26, 26}},
        {"[0, 1] onto three bars", {0, 1}, three, {6, 34, 34}},
        {"no bars", {1}, {0, 6, 34, 3, 4, 0, 0}, {}},
        {"negative bars", {1}, {-2, 6, 34, 3, 4, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        test::Window w;
        WaveformView view(Source::levels(c.levels), c.metrics, WaveformView::defaultColors(),
                          &w.root);
        expectHeights(view.drawnHeights(), c.expected, c.name);
        // The hint uses the maximum height even when the bars sit at the floor or there are none,
        // so a change of level does not move the layout.
        EXPECT_EQ(view.sizeHint().height(), static_cast<int>(c.metrics.maxHeight)) << c.name;
    }
}

TEST(WaveformView, RowIsAsWideAsItsBarsAndAsTallAsTheMaximum) {
    test::Window w;
    WaveformView hud(Source::demo(), OrluneWaveformMetrics::hud, WaveformView::defaultColors(),
                     &w.root);
    // Nine bars 3 wide with eight gaps of 4 make 27 + 32 = 59. With zero bars the gap count must
    // not go negative, which is why the width below is expected to be exactly 0.
    EXPECT_EQ(hud.sizeHint(), QSize(9 * 3 + 8 * 4, 34));
    WaveformView none(Source::demo(), {0, 6, 26, 3, 4, 0, 0}, WaveformView::defaultColors(),
                      &w.root);
    EXPECT_EQ(none.sizeHint(), QSize(0, 26)) << "an empty row keeps its height";
}

TEST(WaveformView, BarsTakeTheColoursInTurnAndAnEmptyListDrawsNothing) {
    test::Window w;
    KitEnvironment::setReduceMotion(&w.root, true);
    // Minimum and maximum are both 20, so every bar is full height whatever its level. Bars 10
    // wide with gaps of 10 repeat every 20 points, which puts their centres at x = 5, 25, 45, 65
    // and 85.
    const OrluneWaveformMetrics wide{5, 20, 20, 10, 10, 0, 0};
    WaveformView coloured(Source::levels({1}), wide, WaveformView::defaultColors(), &w.root);
    coloured.resize(coloured.sizeHint());
    WaveformView empty(Source::levels({1}), wide, {}, &w.root);
    empty.resize(empty.sizeHint());
    w.show();
    const QImage image = coloured.grab().toImage();
    const std::vector<KitColor> expected{OrluneColors::heroAccentMuted, OrluneColors::heroAccent,
                                         OrluneColors::heroAccentLight,
                                         OrluneColors::heroAccentMuted, OrluneColors::heroAccent};
    // grab() returns device pixels, so logical positions are multiplied by the ratio. At a ratio
    // of 2 the centre of bar 1 moves from (25, 10) to (50, 20).
    const double ratio = image.devicePixelRatio();
    for (int i = 0; i < 5; ++i) {
        const QPoint centre(static_cast<int>((i * 20 + 5) * ratio), static_cast<int>(10 * ratio));
        // Three colours over five bars wrap around: bars 3 and 4 repeat the first two. Only the
        // RGB part is compared, after resolving each colour for the light appearance.
        EXPECT_EQ(image.pixelColor(centre).rgb(), expected[i].resolve(Appearance::light).rgb())
            << "bar " << i;
    }
    const QImage blank = empty.grab().toImage();
    for (int i = 0; i < 5; ++i) {
        const QPoint centre(static_cast<int>((i * 20 + 5) * ratio), static_cast<int>(10 * ratio));
        EXPECT_NE(blank.pixelColor(centre).rgb(), expected[i].resolve(Appearance::light).rgb())
            << "no colours, no bars";
    }
}

// Two mechanisms are at work here: a slow timer that reads the history, and a frame clock that
// runs only while bars glide to new heights. Neither may run while the view is hidden.
TEST(WaveformView, LiveSourceSamplesTheHistoryTenTimesASecondOnlyWhileShown) {
    test::Window w;
    LiveAudioLevel history(32);
    WaveformView view(Source::live(), OrluneWaveformMetrics::menuBar, WaveformView::defaultColors(),
                      &w.root);
    // The view is handed a pointer to the history, which is declared before it and so outlives it.
    view.setLevelHistory(&history);
    expectHeights(view.drawnHeights(), {6, 6, 6, 6, 6}, "an empty history is the floor");
    EXPECT_FALSE(view.isSampling()) << "not shown yet";
    EXPECT_EQ(test::activeTimers(&view), 0);

    w.show();
    EXPECT_TRUE(view.isSampling());
    EXPECT_EQ(test::activeTimers(&view), 1) << "only the sampling runs while nothing moves";
    history.ingest(0);
    history.ingest(1);
    // The tick of the real 10 Hz timer, delivered by the test: the bars glide toward the
    // oldest-first history at the display's rate.
    view.sample();
    EXPECT_TRUE(view.isFrameClockRunning());
    // 60 ms is halfway through the 0.12 s glide, so the newest bar must be strictly between 6 and
    // 26. Another 70 ms brings the total to 130 ms, past the end, where the heights are settled.
    w.executor.advanceBy(60ms);
    const std::vector<double> midway = view.drawnHeights();
    EXPECT_GT(midway.back(), 6.0);
    EXPECT_LT(midway.back(), 26.0) << "0.12 s ease-in-out";
    w.executor.advanceBy(70ms);
    // Two levels over five bars: the first two bars are nearer the older level 0, the last two are
    // nearer 1, and the middle one again takes the later level.
    expectHeights(view.drawnHeights(), {6, 6, 26, 26, 26}, "oldest first, newest last");

    w.root.hide();
    // Lets events still queued after hiding be delivered before the timers are counted.
    QApplication::processEvents();
    EXPECT_FALSE(view.isSampling());
    EXPECT_FALSE(view.isFrameClockRunning());
    EXPECT_EQ(test::activeTimers(&view), 0) << "nothing runs while hidden";
    history.reset();
    // The history was emptied while nothing was sampling. There is no explicit sample() this time,
    // so the old heights must not survive being shown again; 200 ms leaves room for a whole glide.
    w.show();
    w.executor.advanceBy(200ms);
    expectHeights(view.drawnHeights(), {6, 6, 6, 6, 6}, "a reset history falls back to the floor");
}

TEST(WaveformView, DemoRunsAtTheDisplayRateOnlyWhileShownAndStillUnderReduceMotion) {
    test::Window w;
    WaveformView view(Source::demo(), OrluneWaveformMetrics::hud, WaveformView::defaultColors(),
                      &w.root);
    EXPECT_EQ(test::activeTimers(&view), 0);
    w.show();
    EXPECT_TRUE(view.isFrameClockRunning());
    EXPECT_EQ(test::activeTimers(&view), 1);
    // The frame clock is looked up as a child object of the view, which keeps ownership of it.
    const DisplayFrameClock* clock = view.findChild<DisplayFrameClock*>();
    ASSERT_NE(clock, nullptr);
    // A screen may report no usable refresh rate, so anything below 1 counts as 60 Hz. The
    // interval is rounded down: 1000 / 60 = 16.67 becomes 16 ms.
    const double rate = view.screen()->refreshRate() >= 1 ? view.screen()->refreshRate() : 60;
    EXPECT_EQ(clock->intervalMilliseconds(), static_cast<int>(std::floor(1000 / rate)));

    // The row follows the clock: one cycle per 1.1 s.
    const double phase = WaveformBars::demoPhase(clockSeconds(w.executor));
    expectHeights(view.drawnHeights(), WaveformBars::demoHeights(9, phase, 6, 34), "now");
    // Kept to compare with later moments: two advances of 550 ms add up to one 1.1 s cycle, so the
    // row must differ after the first and match within the tolerance after the second.
    const std::vector<double> now = view.drawnHeights();
    w.executor.advanceBy(550ms);
    EXPECT_NE(view.drawnHeights(), now) << "half a cycle later the crest moved";
    w.executor.advanceBy(550ms);
    expectHeights(view.drawnHeights(), now, "a whole cycle later");

    // The fixed row shown in place of the animation. It does not depend on the clock, which is why
    // advancing 300 ms below leaves it alone.
    const std::vector<double> still{10.15, 15.38, 22.54, 28.66, 30.63, 21.56, 15.75, 13.29, 11.38};
    KitEnvironment::setReduceMotion(&w.root, true);
    EXPECT_FALSE(view.isFrameClockRunning());
    EXPECT_EQ(test::activeTimers(&view), 0) << "no timer under reduce motion";
    expectHeights(view.drawnHeights(), still, "the still row at phase 0.4");
    w.executor.advanceBy(300ms);
    expectHeights(view.drawnHeights(), still, "and it stays");

    // Switching the setting back restarts the clock without hiding and showing the view again.
    KitEnvironment::setReduceMotion(&w.root, false);
    EXPECT_TRUE(view.isFrameClockRunning());
    w.root.hide();
    QApplication::processEvents();
    EXPECT_EQ(test::activeTimers(&view), 0) << "nothing runs while hidden";
}

TEST(WaveformView, ANewLevelListGlidesUnlessReduceMotionIsOn) {
    test::Window w;
    const OrluneWaveformMetrics three{3, 6, 34, 3, 4, 0, 0};
    WaveformView view(Source::levels({0}), three, WaveformView::defaultColors(), &w.root);
    w.show();
    EXPECT_EQ(test::activeTimers(&view), 0) << "a still list needs no frames";
    // Setting a new list on a visible view starts a glide from 6 to 34. At 60 ms the bars are in
    // between, and at 160 ms the 0.12 s are over.
    view.setSource(Source::levels({1}));
    EXPECT_TRUE(view.isFrameClockRunning());
    w.executor.advanceBy(60ms);
    EXPECT_GT(view.drawnHeights()[1], 6.0);
    EXPECT_LT(view.drawnHeights()[1], 34.0);
    w.executor.advanceBy(100ms);
    expectHeights(view.drawnHeights(), {34, 34, 34}, "arrived");
    // The frame after the glide stops the clock.
    QApplication::processEvents();

    KitEnvironment::setReduceMotion(&w.root, true);
    // The same change in the other direction, but now the target is drawn immediately, with no
    // clock started and no time advanced.
    view.setSource(Source::levels({0}));
    expectHeights(view.drawnHeights(), {6, 6, 6}, "at once under reduce motion");
    EXPECT_FALSE(view.isFrameClockRunning());
    EXPECT_EQ(test::activeTimers(&view), 0);
}

TEST(WaveformView, IsHiddenFromAssistiveTechnology) {
    test::Window w;
    WaveformView view(Source::demo(), OrluneWaveformMetrics::hud, WaveformView::defaultColors(),
                      &w.root);
    EXPECT_TRUE(test::spoken(&view).state.invisible);
}

// Options shared by the ring tests. The 120 is the side of the square frame that the size hint
// reports; the default duration of 2.4 s gives round delays for three rings.
ListeningRings::Options rings(int count, double duration = 2.4) {
    return {count, 120, OrluneColors::accent, 2, duration};
}

TEST(ListeningRings, DelaysSpreadTheStartsOverOneDuration) {
    test::Window w;
    ListeningRings three(rings(3), &w.root);
    EXPECT_DOUBLE_EQ(three.delay(0), 0);
    // A ring's delay is its index times duration / count: 2.4 / 3 = 0.8 for ring 1 and 1.6 for
    // ring 2. A lone ring starts at once.
    EXPECT_NEAR(three.delay(1), 0.8, 1e-12);
    EXPECT_NEAR(three.delay(2), 1.6, 1e-12);
    ListeningRings one(rings(1), &w.root);
    EXPECT_DOUBLE_EQ(one.delay(0), 0);
}

// look(ring, seconds) is asked directly with a time, so the curve can be checked without showing
// the view or moving the clock.
TEST(ListeningRings, EachRingRestsThenGrowsAndFadesOverAndOver) {
    test::Window w;
    ListeningRings view(rings(3), &w.root);
    using Look = ListeningRings::RingLook;
    EXPECT_EQ(view.look(1, 0.5), (Look{0.5, 0.5})) << "before its delay it rests";
    EXPECT_EQ(view.look(0, 0), (Look{0.5, 0.5})) << "a cycle starts at rest";
    const Look mid = view.look(0, 1.2);
    // The scale runs from 0.5 to 1, so 0.75 is where a linear curve would be after 1.2 of 2.4 s.
    // Opacity runs from 0.5 to 0 on the same curve, so the two add up to 1.
    EXPECT_GT(mid.scale, 0.75) << "ease-out: past half way at half time";
    EXPECT_LT(mid.scale, 1.0);
    EXPECT_NEAR(mid.opacity, 1 - mid.scale, 1e-12) << "it fades as it grows";
    EXPECT_EQ(view.look(0, 2.4), (Look{0.5, 0.5})) << "then it jumps back and repeats";
    EXPECT_EQ(view.look(2, 1.6 + 1.2), mid) << "ring 2 runs the same loop 1.6 s later";

    // A zero duration has no cycle in which 5 s could be placed, so the ring keeps its resting
    // look.
    ListeningRings frozen(rings(2, 0), &w.root);
    EXPECT_EQ(frozen.look(0, 5), (Look{0.5, 0.5})) << "no duration, no motion";
}

TEST(ListeningRings, LoopOnlyWhileShownAndStillUnderReduceMotion) {
    test::Window w;
    ListeningRings view(rings(3), &w.root);
    EXPECT_EQ(view.drawnLooks().size(), 3u);
    EXPECT_EQ(test::activeTimers(&view), 0);
    w.show();
    EXPECT_TRUE(view.isFrameClockRunning());
    EXPECT_EQ(test::activeTimers(&view), 1);
    // At 1.2 s ring 0 is halfway, ring 1 is 0.4 s into its cycle, and ring 2 is still waiting for
    // its start at 1.6 s.
    w.executor.advanceBy(1200ms);
    const std::vector<ListeningRings::RingLook> looks = view.drawnLooks();
    EXPECT_EQ(looks[0], view.look(0, 1.2));
    EXPECT_EQ(looks[1], view.look(1, 1.2));
    EXPECT_EQ(looks[2], (ListeningRings::RingLook{0.5, 0.5}));

    KitEnvironment::setReduceMotion(&w.root, true);
    EXPECT_FALSE(view.isFrameClockRunning());
    EXPECT_EQ(test::activeTimers(&view), 0);
    // Under reduce motion all rings share one fixed look, with no stagger between them.
    for (const auto& ring : view.drawnLooks()) {
        EXPECT_EQ(ring, (ListeningRings::RingLook{0.82, 0.18}));
    }

    // Turning it off again starts the staggered loop afresh.
    w.executor.advanceBy(1000ms);
    KitEnvironment::setReduceMotion(&w.root, false);
    EXPECT_TRUE(view.isFrameClockRunning());
    // Time is counted from the moment motion came back. At 0.9 s ring 1 is 0.1 s into its cycle
    // and ring 2 still rests; had the earlier 2.2 s counted too, ring 2 would be 1.5 s into its
    // growth.
    w.executor.advanceBy(900ms);
    EXPECT_EQ(view.drawnLooks()[1], view.look(1, 0.9));
    EXPECT_EQ(view.drawnLooks()[2], (ListeningRings::RingLook{0.5, 0.5}));

    w.root.hide();
    QApplication::processEvents();
    EXPECT_EQ(test::activeTimers(&view), 0) << "nothing runs while hidden";
}

TEST(ListeningRings, NoRingsOrANegativeCountDrawNothingInTheirFrame) {
    test::Window w;
    // A negative count behaves like zero: the frame keeps its size, but there are no looks and
    // nothing to animate, so the clock stays off even when shown.
    for (const int count : {0, -3}) {
        ListeningRings view(rings(count), &w.root);
        view.resize(view.sizeHint());
        w.show();
        EXPECT_EQ(view.sizeHint(), QSize(120, 120)) << count;
        EXPECT_TRUE(view.drawnLooks().empty()) << count;
        EXPECT_FALSE(view.isFrameClockRunning()) << count;
        const QImage image = view.grab().toImage();
        // Comparing with the first pixel avoids assuming a background colour. The inner break
        // leaves one row only; the flag in the outer condition ends the scan.
        const QRgb first = image.pixel(0, 0);
        bool uniform = true;
        for (int y = 0; y < image.height() && uniform; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != first) {
                    uniform = false;
                    break;
                }
            }
        }
        EXPECT_TRUE(uniform) << count << " rings drew something";
    }
}

TEST(ListeningRings, IsHiddenFromAssistiveTechnology) {
    test::Window w;
    ListeningRings view(rings(3), &w.root);
    // The rings are decoration, so the accessible state marks them invisible even though they are
    // painted.
    EXPECT_TRUE(test::spoken(&view).state.invisible);
}

} // namespace
} // namespace orlune
