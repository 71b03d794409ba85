#include "Core/Async/ManualExecutor.hpp"
#include "OrluneFeatures/HUD/HotKeyHUDPanelController.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// The panel controller over a recording window, a pointer the test moves and virtual time.
struct PanelFixture {
    ManualExecutor executor;
    std::shared_ptr<reshapetest::ScriptedTransformer> transformer =
        std::make_shared<reshapetest::ScriptedTransformer>();
    bool shown = false;
    int orderFronts = 0;
    int orderOuts = 0;
    std::vector<bool> keyboard;
    int grabs = 0;
    int releases = 0;
    int actionGrabs = 0;
    int actionReleases = 0;
    int actionFocus = 0;
    int runsInstalled = 0;
    int finishes = 0;
    std::vector<std::string> pastes;
    std::vector<std::string> keptActions;
    std::optional<std::pair<double, double>> pointer;
    HotKeyHUDContent content;
    std::shared_ptr<HotKeyHUDPanelController> panel;

    PanelFixture() {
        HotKeyHUDPanelController::Dependencies deps;
        deps.hooks = HUDPanelHooks{
            .orderFront =
                [this] {
                    shown = true;
                    ++orderFronts;
                },
            .orderOut =
                [this] {
                    shown = false;
                    ++orderOuts;
                },
            .isShown = [this] { return shown; },
            .setAcceptsKeyboard = [this](bool accepts) { keyboard.push_back(accepts); },
            .pointer = [this] { return pointer; },
            .grabEscape = [this] { ++grabs; },
            .releaseEscape = [this] { ++releases; },
            .grabActionsKey = [this] { ++actionGrabs; },
            .releaseActionsKey = [this] { ++actionReleases; },
            .focusActions = [this] { ++actionFocus; },
            .installRun = [this](const std::shared_ptr<HotKeyHUDInteraction>&) { ++runsInstalled; },
        };
        deps.content = [this] { return content; };
        deps.makeInteraction = [this] {
            return std::make_shared<HotKeyHUDInteraction>(std::make_shared<TransformPreviewModel>(
                transformer, TransformPreviewModel::noKeepAlive(), executor));
        };
        deps.finishTake = [this] { ++finishes; };
        deps.pasteText = [this](std::string text) { pastes.push_back(std::move(text)); };
        deps.sendKeptUploadAgain = [this] { keptActions.push_back("send again"); };
        deps.discardKeptUpload = [this] { keptActions.push_back("discard"); };
        deps.now = [] { return Date::fromSecondsSinceReferenceDate(1000); };
        panel = std::make_shared<HotKeyHUDPanelController>(std::move(deps), executor);
        actions = panel->makeActions();
    }
    ~PanelFixture() {
        if (panel) {
            panel->interaction()->reshape().reset();
        }
        panel.reset();
        executor.runUntilIdle();
    }

    HotKeyHUDActions actions;

    void settle() { executor.runUntilIdle(); }
    void advance(double seconds) {
        executor.advanceBy(std::chrono::duration_cast<Executor::Clock::duration>(
            std::chrono::duration<double>(seconds)));
    }
    // A take that started and delivered, with its pill laid out at 100,300 200×64.
    void deliver(bool failure = false) {
        panel->reset();
        settle();
        actions.layoutChanged(HUDRect{100, 300, 200, 64});
        panel->finishRun(failure);
        settle();
    }
    void pointAt(double x, double y) {
        pointer = std::make_pair(x, y);
        advance(HotKeyHUDPanelController::kPollSeconds);
    }
};

TEST(HUDPanelControllerTests, AResetShowsANewRunStartedNow) {
    PanelFixture f;
    const auto first = f.panel->interaction();
    f.panel->reset();
    EXPECT_NE(f.panel->interaction(), first);
    EXPECT_TRUE(f.shown);
    EXPECT_EQ(f.runsInstalled, 1);
    EXPECT_EQ(f.panel->interaction()->startedAt(), Date::fromSecondsSinceReferenceDate(1000));
    // It becomes visible on the next turn, so the views see it appear.
    EXPECT_FALSE(f.panel->interaction()->isVisible());
    f.settle();
    EXPECT_TRUE(f.panel->interaction()->isVisible());
    // A live run never hides on its own and polls nothing.
    f.advance(60);
    EXPECT_TRUE(f.shown);
    EXPECT_EQ(f.panel->pendingTimers(), 0);
}

TEST(HUDPanelControllerTests, LingerTimesByHoverAndFailure) {
    struct Case {
        const char* name;
        bool failure;
        bool visit;
        double hidesAfter; // seconds after the last event
    };
    const Case cases[] = {
        {"untouched", false, false, 6},
        {"visited then left", false, true, 3},
        {"failure", true, false, 4},
        {"failure visited", true, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFixture f;
        f.deliver(c.failure);
        if (c.visit) {
            f.pointAt(150, 320);
            EXPECT_TRUE(f.panel->linger().isHovering);
            f.advance(30); // hovering holds it
            EXPECT_TRUE(f.panel->interaction()->isVisible());
            f.pointAt(600, 20);
        }
        f.advance(c.hidesAfter - 0.26);
        EXPECT_TRUE(f.panel->interaction()->isVisible());
        f.advance(0.26);
        EXPECT_FALSE(f.panel->interaction()->isVisible());
        EXPECT_TRUE(f.shown); // the fade first
        f.advance(HotKeyHUDPanelController::kOrderOutSeconds);
        EXPECT_FALSE(f.shown);
        // Hidden: no timer of the HUD is left.
        EXPECT_EQ(f.panel->pendingTimers(), 0);
        EXPECT_FALSE(f.executor.nextTimer().has_value());
    }
}

TEST(HUDPanelControllerTests, HoverCountsTheContentGrownByEightAndNeverAnEmptyRect) {
    PanelFixture f;
    f.deliver();
    f.pointAt(95, 296); // inside the 8-point slop
    EXPECT_TRUE(f.panel->linger().isHovering);
    f.pointAt(90, 296);
    EXPECT_FALSE(f.panel->linger().isHovering);
    f.actions.layoutChanged(HUDRect{});
    f.pointAt(0, 0);
    EXPECT_FALSE(f.panel->linger().isHovering);
}

TEST(HUDPanelControllerTests, EscapeIsTakenOnlyWhileThePointerIsOverTheHUDOrThePromptIsOpen) {
    PanelFixture f;
    f.deliver();
    // Lingering untouched: Escape stays with the application being typed into.
    EXPECT_FALSE(f.panel->isEscapeGrabbed());
    EXPECT_EQ(f.grabs, 0);
    f.panel->escapePressed();
    EXPECT_TRUE(f.panel->interaction()->isVisible());

    f.pointAt(150, 320);
    EXPECT_TRUE(f.panel->isEscapeGrabbed());
    f.pointAt(600, 20);
    EXPECT_FALSE(f.panel->isEscapeGrabbed());
    EXPECT_EQ(f.releases, 1);

    // The prompt takes the keyboard and Escape, and holds the HUD.
    f.panel->interaction()->setIsPrompting(true);
    f.actions.promptChanged(true);
    EXPECT_EQ(f.keyboard, std::vector<bool>{true});
    EXPECT_TRUE(f.panel->isEscapeGrabbed());
    f.advance(30);
    EXPECT_TRUE(f.panel->interaction()->isVisible());
    f.panel->interaction()->setIsPrompting(false);
    f.actions.promptChanged(false);
    EXPECT_EQ(f.keyboard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(f.panel->isEscapeGrabbed());
    // Closing it restarts the timer (visited earlier: 3 s).
    f.advance(3);
    EXPECT_FALSE(f.panel->interaction()->isVisible());
}

// A keyboard user reaches a delivered result's actions by the actions key: grabbed only while a
// delivered result lingers, it gives the HUD the keyboard and its first action the focus, holds
// the HUD until Escape, which gives the keyboard back.
TEST(HUDPanelControllerTests, TheActionsKeyTakesTheKeyboardToADeliveredResultUntilEscape) {
    PanelFixture f;
    f.panel->reset();
    f.settle();
    EXPECT_FALSE(f.panel->isActionsKeyGrabbed()) << "nothing to act on while a take runs";
    f.panel->actionsKeyPressed();
    EXPECT_TRUE(f.keyboard.empty());

    f.deliver(true);
    EXPECT_FALSE(f.panel->isActionsKeyGrabbed()) << "a failure has no result to reshape";
    f.deliver();
    EXPECT_TRUE(f.panel->isActionsKeyGrabbed());
    EXPECT_EQ(f.actionGrabs, 1);
    f.panel->actionsKeyPressed();
    EXPECT_EQ(f.keyboard, std::vector<bool>{true});
    EXPECT_EQ(f.actionFocus, 1);
    EXPECT_TRUE(f.panel->isEscapeGrabbed());
    f.advance(30);
    EXPECT_TRUE(f.panel->interaction()->isVisible()) << "held while the keyboard is there";
    // The prompt opened and closed from there leaves the keyboard with the HUD.
    f.actions.promptChanged(true);
    f.actions.promptChanged(false);
    EXPECT_EQ(f.keyboard, std::vector<bool>{true});
    f.panel->escapePressed();
    EXPECT_FALSE(f.panel->interaction()->isVisible());
    EXPECT_EQ(f.keyboard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(f.panel->isActionsKeyGrabbed());
    EXPECT_EQ(f.actionReleases, 1);
}

TEST(HUDPanelControllerTests, EscapeHidesAtOnceAndASecondDoesNothing) {
    PanelFixture f;
    f.deliver();
    f.pointAt(150, 320);
    f.panel->escapePressed();
    EXPECT_FALSE(f.panel->interaction()->isVisible());
    EXPECT_FALSE(f.panel->isEscapeGrabbed());
    EXPECT_EQ(f.grabs, 1);
    EXPECT_EQ(f.releases, 1);
    f.panel->escapePressed();
    EXPECT_EQ(f.releases, 1);
    f.advance(1);
    EXPECT_FALSE(f.shown);
    EXPECT_EQ(f.orderOuts, 1);
}

TEST(HUDPanelControllerTests, ARunningReshapeHoldsTheHUDUntilItEnds) {
    PanelFixture f;
    f.deliver();
    f.panel->interaction()->reshape().start(TextTransform::slackMessage(), "Lunch at one");
    f.settle();
    f.actions.activityChanged();
    f.advance(20);
    EXPECT_TRUE(f.panel->interaction()->isVisible());
    f.transformer->runs.front()->answer.resolve(TransformResult::text("lunch @ 1?"));
    f.settle();
    f.actions.activityChanged();
    f.advance(6);
    EXPECT_FALSE(f.panel->interaction()->isVisible());
    // Hiding reset the reshape.
    EXPECT_FALSE(f.panel->interaction()->reshape().isActive());
}

TEST(HUDPanelControllerTests, AKeptRecordingHoldsTheHUDWhileItsActionsAreOffered) {
    PanelFixture f;
    f.content.stage = HotKeyHUDStage(HotKeyHUDStage::Kind::failed);
    f.content.keptUploadOffered = true;
    f.deliver(true);
    f.advance(60);
    EXPECT_TRUE(f.panel->interaction()->isVisible()) << "the failure's 4 s do not apply";
    // Sent or discarded: the offer ends, and the HUD goes as a failure's does.
    f.content.keptUploadOffered = false;
    f.panel->updateLinger();
    f.advance(3.9);
    EXPECT_TRUE(f.panel->interaction()->isVisible());
    f.advance(0.2);
    EXPECT_FALSE(f.panel->interaction()->isVisible());
}

TEST(HUDPanelControllerTests, AResetWithinTheFadeKeepsThePanelOnScreen) {
    PanelFixture f;
    f.deliver();
    f.panel->hide();
    f.advance(0.1);
    f.panel->reset();
    f.advance(1);
    EXPECT_TRUE(f.shown);
    EXPECT_EQ(f.orderOuts, 0);
    EXPECT_TRUE(f.panel->interaction()->isVisible());
    // After a hide nothing is pending, and the next run starts the cycle again.
    EXPECT_EQ(f.panel->pendingTimers(), 0);
    f.panel->finishRun(false);
    f.advance(6);
    EXPECT_FALSE(f.panel->interaction()->isVisible());
}

TEST(HUDPanelControllerTests, AFinishOfAHiddenRunShowsItAgain) {
    PanelFixture f;
    f.panel->reset();
    f.settle();
    f.panel->hide();
    f.advance(1);
    ASSERT_FALSE(f.shown);
    f.panel->finishRun(false);
    f.settle();
    EXPECT_TRUE(f.shown);
    EXPECT_TRUE(f.panel->interaction()->isVisible());
}

TEST(HUDPanelControllerTests, ActionsReachTheHost) {
    PanelFixture f;
    f.actions.finish();
    f.actions.paste("reshaped");
    f.actions.sendKeptUploadAgain();
    f.actions.discardKeptUpload();
    EXPECT_EQ(f.finishes, 1);
    EXPECT_EQ(f.pastes, std::vector<std::string>{"reshaped"});
    EXPECT_EQ(f.keptActions, (std::vector<std::string>{"send again", "discard"}));
    // Actions of a controller that has gone do nothing.
    const HotKeyHUDActions kept = f.actions;
    f.panel->interaction()->reshape().reset();
    f.panel.reset();
    kept.finish();
    EXPECT_EQ(f.finishes, 1);
}

} // namespace
} // namespace orlune
