// Where the panel's window opens, and what its takes are delivered into while it is open.

#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Orlune_Vesk/Tray/TrayPanelTargets.hpp"
#include "Orlune_Vesk/Tray/TrayPanelWindow.hpp"
#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

TEST(TrayPanelWindow, OpensBesideTheAnchorAndInsideTheAvailableArea) {
    const QRect screen(0, 0, 1280, 800);
    const QRect workArea(0, 28, 1280, 772); // a panel at the top takes 28
    const QSize size(368, 620);
    struct Case {
        const char* what;
        QRect anchor;
        QRect available;
        QPoint at;
    };
    const std::vector<Case> cases{
        // An icon in a top bar: below it, centred on it.
        {"top bar", QRect(1000, 2, 24, 24), workArea, QPoint(1012 - 184, 2 + 24 + 4)},
        // Near the right edge: pushed left to stay inside.
        {"top right", QRect(1250, 2, 24, 24), workArea, QPoint(1280 - 368, 30)},
        // An icon in a bottom bar: above it.
        {"bottom bar", QRect(600, 772, 24, 24), screen, QPoint(612 - 184, 772 - 4 - 620)},
        // Near the left edge of a bottom bar.
        {"bottom left", QRect(4, 772, 24, 24), screen, QPoint(0, 148)},
        // The pointer (a one-point anchor) in the upper half: below it, but never under the
        // top panel.
        {"pointer", QRect(640, 10, 1, 1), workArea, QPoint(640 - 184, 28)},
        // Larger than the area: its top left corner.
        {"too large", QRect(640, 400, 1, 1), QRect(0, 0, 300, 500), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TrayPanelWindow::placement(c.anchor, size, c.available), c.at);
    }
}

// The targets' captures run on a manual executor; `run` ends one and gives its target.
struct TargetsFixture {
    ManualExecutor executor;
    std::shared_ptr<quicktest::ScriptedTargets> desktop =
        std::make_shared<quicktest::ScriptedTargets>();
    std::shared_ptr<TrayPanelTargets> targets = std::make_shared<TrayPanelTargets>(desktop);

    ~TargetsFixture() {
        desktop->releaseCaptures();
        executor.runUntilIdle();
    }
    std::shared_ptr<InsertionTarget> capture() {
        Handle<std::shared_ptr<InsertionTarget>> handle =
            spawn(executor, targets->captureFocusedTarget());
        executor.runUntilIdle();
        return handle.done() ? handle.get() : nullptr;
    }
    bool open() {
        Handle<void> handle = spawn(executor, targets->panelOpening());
        executor.runUntilIdle();
        return handle.done();
    }
};

TEST(TrayPanelTargets, WhileThePanelIsOpenTakesGoWhereTheFocusWasBeforeIt) {
    TargetsFixture f;
    const auto before = f.desktop->queue();
    const auto panel = f.desktop->queue();
    const auto after = f.desktop->queue();

    ASSERT_TRUE(f.open());
    EXPECT_TRUE(f.targets->isHoldingTarget());
    // Every take while it is open, the panel's and the shortcut's, goes to what was in front.
    EXPECT_EQ(f.capture(), before);
    EXPECT_EQ(f.capture(), before);
    EXPECT_EQ(f.desktop->captured.size(), 1U);
    f.targets->panelClosed();
    EXPECT_FALSE(f.targets->isHoldingTarget());
    EXPECT_EQ(f.capture(), panel);
    EXPECT_EQ(f.capture(), after);
}

TEST(TrayPanelTargets, TheOpeningEndsOnlyOnceTheCaptureHasAndAClosingDropsIt) {
    TargetsFixture f;
    const auto slow = f.desktop->queue();
    f.desktop->holdCaptures = true;

    // A slow front application: the panel waits for what it says before it shows.
    Handle<void> opening = spawn(f.executor, f.targets->panelOpening());
    f.executor.runUntilIdle();
    EXPECT_FALSE(opening.done());
    EXPECT_FALSE(f.targets->isHoldingTarget());
    f.desktop->releaseCaptures();
    f.executor.runUntilIdle();
    ASSERT_TRUE(opening.done());
    EXPECT_EQ(f.capture(), slow);

    // Closed again while a second opening still captures: what that capture ends with is
    // held by no panel, and the next take captures afresh.
    f.targets->panelClosed();
    const auto late = f.desktop->queue();
    Handle<void> reopening = spawn(f.executor, f.targets->panelOpening());
    f.executor.runUntilIdle();
    f.targets->panelClosed();
    f.desktop->releaseCaptures();
    f.executor.runUntilIdle();
    EXPECT_TRUE(reopening.done());
    EXPECT_EQ(f.desktop->captured.back(), late);
    EXPECT_FALSE(f.targets->isHoldingTarget());
    f.desktop->holdCaptures = false;
    const auto fresh = f.desktop->queue();
    EXPECT_EQ(f.capture(), fresh);
}

} // namespace
} // namespace orlune
