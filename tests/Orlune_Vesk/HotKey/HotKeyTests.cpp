// The X11 hot key for real: grabs on the private X server, presses from xdotool (through
// XTest, with the server's own auto-repeat), and a second X client that holds a combination.

#include "Core/Settings/InMemorySettingsStore.hpp"
#include "Orlune_Vesk/HUD/HUDEscapeGrab.hpp"
#include "Orlune_Vesk/HotKey/RecordingHotKeyController.hpp"
#include "Orlune_Vesk/HotKey/X11HotKeyMonitor.hpp"
#include "Orlune_Vesk/HotKey/X11KeyTable.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace orlune {
namespace {

using namespace desktoptest;
using Modifier = RecordingShortcut::Modifier;
using Kind = GlobalHotKeyMonitor::RegistrationResult::Kind;

const RecordingShortcut::Modifiers kCtrlShift{Modifier::control, Modifier::shift};

// Another X client holding a key combination on the root window.
class OtherClient {
public:
    OtherClient() {
        connection_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool grab(std::uint8_t keycode, std::uint16_t modifiers) {
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool ok = error == nullptr;
        std::free(error);
        return ok;
    }
    void ungrab(std::uint8_t keycode, std::uint16_t modifiers) {
        xcb_ungrab_key(connection_, keycode, root_, modifiers);
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

struct Presses {
    int down = 0;
    int up = 0;
};

class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktopAvailable()) {
            return;
        }
        resetFocus();
        grabber_ = X11KeyGrabber::connect();
        ASSERT_NE(grabber_, nullptr);
    }

    std::unique_ptr<X11HotKeyMonitor> monitor(Presses& presses) {
        auto m = std::make_unique<X11HotKeyMonitor>(grabber_);
        m->setOnKeyDown([&presses] { ++presses.down; });
        m->setOnKeyUp([&presses] { ++presses.up; });
        return m;
    }

    std::shared_ptr<X11KeyGrabber> grabber_;
};

TEST_F(HotKeyTest, PressAndReleaseReachTheMonitorWhateverTheLocks) {
    ORLUNE_REQUIRE_DESKTOP();
    Presses presses;
    const auto m = monitor(presses);
    ASSERT_EQ(m->registerKey(49, kCtrlShift).kind, Kind::registered);
    EXPECT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);
    EXPECT_TRUE(spinUntil([&] { return presses.up == 1; }));
    EXPECT_EQ(presses.down, 1);
    // Num Lock and Caps Lock on: still the shortcut.
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "Caps_Lock"});
    EXPECT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);
    EXPECT_TRUE(spinUntil([&] { return presses.up == 2; }));
    EXPECT_EQ(presses.down, 2);
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "Caps_Lock"});
    // Another modifier set is another shortcut.
    xdotool({"key", "ctrl+space"});
    spinFor(200ms);
    EXPECT_EQ(presses.down, 2);
}

TEST_F(HotKeyTest, AHeldKeyRepeatsWithoutExtraPressesOrReleases) {
    ORLUNE_REQUIRE_DESKTOP();
    Presses presses;
    const auto m = monitor(presses);
    ASSERT_EQ(m->registerKey(49, kCtrlShift).kind, Kind::registered);
    xdotool({"keydown", "ctrl+shift+space"});
    // Longer than the server's auto-repeat delay: it repeats while held.
    spinFor(1200ms);
    xdotool({"keyup", "space"});
    xdotool({"keyup", "ctrl+shift"});
    EXPECT_TRUE(spinUntil([&] { return presses.up == 1; }));
    EXPECT_EQ(presses.down, 1);
}

// Delivery waits on this: while the shortcut is down the keyboard is grabbed by this process.
TEST_F(HotKeyTest, TheGrabberSaysWhileAShortcutIsHeldAndCallsBackAtItsRelease) {
    ORLUNE_REQUIRE_DESKTOP();
    Presses presses;
    const auto m = monitor(presses);
    ASSERT_EQ(m->registerKey(49, kCtrlShift).kind, Kind::registered);
    int released = 0;
    grabber_->whenReleased([&released] { ++released; });
    EXPECT_EQ(released, 1) << "nothing held: at once";

    xdotool({"keydown", "ctrl+shift+space"});
    ASSERT_TRUE(spinUntil([&] { return presses.down == 1; }));
    EXPECT_TRUE(grabber_->anyHeld());
    grabber_->whenReleased([&released] { ++released; });
    EXPECT_EQ(released, 1);
    xdotool({"keyup", "ctrl+shift+space"});
    EXPECT_TRUE(spinUntil([&] { return released == 2; }));
    EXPECT_FALSE(grabber_->anyHeld());
}

TEST_F(HotKeyTest, ACombinationAnotherClientHoldsIsAlreadyInUse) {
    ORLUNE_REQUIRE_DESKTOP();
    OtherClient other;
    const auto space = grabber_->keycodeFor(XK_space);
    ASSERT_TRUE(space.has_value());
    ASSERT_TRUE(other.grab(*space, X11KeyTable::kControlMask | X11KeyTable::kShiftMask));
    Presses presses;
    const auto m = monitor(presses);
    EXPECT_EQ(m->registerKey(49, kCtrlShift).kind, Kind::alreadyInUse);
    EXPECT_FALSE(m->isRegistered());
}

// The HUD's Escape held while the GUI thread stops beating (a hung application): after the
// stall the grab goes, so the application in front (another client here) gets Escape, and the
// next beat makes it again. In virtual time.
TEST_F(HotKeyTest, TheHUDsEscapeGoesWhenTheHoverCheckStopsAndComesBackWithIt) {
    ORLUNE_REQUIRE_DESKTOP();
    using namespace std::chrono_literals;
    HUDEscapeGrab::Clock::time_point now{};
    HUDEscapeGrab grab(grabber_, {.stall = 2s, .now = [&now] { return now; }});
    ASSERT_EQ(grab.registerKey(X11KeyTable::kEscapeKeyCode, {}).kind, Kind::registered);
    const auto escape = grabber_->keycodeFor(XK_Escape);
    ASSERT_TRUE(escape.has_value());
    OtherClient front;
    EXPECT_FALSE(front.grab(*escape, 0));

    now += 1900ms;
    grab.checkStall();
    grab.beat();
    now += 1900ms;
    grab.checkStall();
    EXPECT_FALSE(grab.isDropped()) << "each beat starts the stall anew";
    EXPECT_FALSE(front.grab(*escape, 0));

    now += 100ms;
    grab.checkStall();
    EXPECT_TRUE(grab.isDropped());
    ASSERT_TRUE(front.grab(*escape, 0)) << "the stalled grab still holds Escape";
    front.ungrab(*escape, 0);

    grab.beat();
    EXPECT_FALSE(grab.isDropped());
    EXPECT_TRUE(grab.isRegistered());
    EXPECT_FALSE(front.grab(*escape, 0)) << "the beat made the grab again";
    grab.unregister();
    EXPECT_TRUE(front.grab(*escape, 0));
}

TEST_F(HotKeyTest, ARefusedChangeKeepsTheWorkingShortcut) {
    ORLUNE_REQUIRE_DESKTOP();
    OtherClient other;
    const auto k = grabber_->keycodeFor(XK_k);
    ASSERT_TRUE(other.grab(*k, X11KeyTable::kControlMask | X11KeyTable::kMod1Mask));
    Presses presses;
    const auto m = monitor(presses);
    ASSERT_EQ(m->registerKey(49, kCtrlShift).kind, Kind::registered);
    EXPECT_EQ(m->registerKey(40, {Modifier::control, Modifier::option}).kind, Kind::alreadyInUse);
    EXPECT_TRUE(m->isRegistered());
    xdotool({"key", "ctrl+shift+space"});
    EXPECT_TRUE(spinUntil([&] { return presses.down == 1; }));
    // Unregistered, the key reaches nobody here.
    m->unregister();
    xdotool({"key", "ctrl+shift+space"});
    spinFor(200ms);
    EXPECT_EQ(presses.down, 1);
}

// A quick dictation that only counts what it was asked.
class CountingDictation final : public HotKeyDictation {
public:
    bool isRunning() const override { return running; }
    bool isBusy() const override { return busy; }
    void start(bool autoInsert) override {
        ++starts;
        EXPECT_TRUE(autoInsert);
        running = true;
    }
    bool finish() override {
        ++finishes;
        running = false;
        return true;
    }
    void cancel() override {
        ++cancels;
        running = false;
    }
    void setOnAutomaticInsertionFinished(std::function<void()> callback) override {
        insertionFinished = std::move(callback);
    }
    void setOnShortcutRunCancelled(std::function<void()> callback) override {
        runCancelled = std::move(callback);
    }

    bool running = false;
    bool busy = false;
    int starts = 0;
    int finishes = 0;
    int cancels = 0;
    std::function<void()> insertionFinished;
    std::function<void()> runCancelled;
};

// The HUD's steps as the controller takes them.
class CountingHUD final : public HotKeyHUD {
public:
    void takeStarted() override { steps.push_back("started"); }
    void takeCancelled() override { steps.push_back("cancelled"); }
    void deliveryFinished() override { steps.push_back("finished"); }
    std::vector<std::string> steps;
};

class ControllerTest : public HotKeyTest {
protected:
    void SetUp() override {
        HotKeyTest::SetUp();
        if (!grabber_) {
            return;
        }
        settings_ =
            std::make_shared<GlobalHotkeySettings>(std::make_shared<InMemorySettingsStore>());
        dictation_ = std::make_shared<CountingDictation>();
        controller_ = std::make_shared<RecordingHotKeyController>(
            dictation_, settings_, std::make_unique<X11HotKeyMonitor>(grabber_),
            std::make_unique<X11HotKeyMonitor>(grabber_));
        controller_->wire();
        controller_->applyRegistration();
    }

    std::shared_ptr<GlobalHotkeySettings> settings_;
    std::shared_ptr<CountingDictation> dictation_;
    std::shared_ptr<RecordingHotKeyController> controller_;
};

TEST_F(ControllerTest, ToggleStartsAndFinishesOnKeyDown) {
    ORLUNE_REQUIRE_DESKTOP();
    ASSERT_EQ(settings_->registration(), HotkeyRegistrationStatus::registered());
    xdotool({"key", "ctrl+shift+space"});
    ASSERT_TRUE(spinUntil([&] { return dictation_->starts == 1; }));
    EXPECT_TRUE(controller_->escMonitor().isRegistered());
    xdotool({"key", "ctrl+shift+space"});
    ASSERT_TRUE(spinUntil([&] { return dictation_->finishes == 1; }));
    EXPECT_EQ(dictation_->starts, 1);
}

TEST_F(ControllerTest, HoldStartsOnPressAndFinishesOnReleaseThroughAutoRepeat) {
    ORLUNE_REQUIRE_DESKTOP();
    settings_->setTriggerMode(RecordingTriggerMode::hold);
    xdotool({"keydown", "ctrl+shift+space"});
    ASSERT_TRUE(spinUntil([&] { return dictation_->starts == 1; }));
    spinFor(1200ms);
    EXPECT_EQ(dictation_->finishes, 0);
    xdotool({"keyup", "space"});
    xdotool({"keyup", "ctrl+shift"});
    ASSERT_TRUE(spinUntil([&] { return dictation_->finishes == 1; }));
    EXPECT_EQ(dictation_->starts, 1);
}

TEST_F(ControllerTest, EscapeCancelsTheTakeAndIsReleased) {
    ORLUNE_REQUIRE_DESKTOP();
    xdotool({"key", "ctrl+shift+space"});
    ASSERT_TRUE(spinUntil([&] { return dictation_->starts == 1; }));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(spinUntil([&] { return dictation_->cancels == 1; }));
    EXPECT_FALSE(controller_->escMonitor().isRegistered());
    // Escape belongs to the other applications again: pressing it does nothing here.
    xdotool({"key", "Escape"});
    spinFor(200ms);
    EXPECT_EQ(dictation_->cancels, 1);
}

TEST_F(ControllerTest, TheHUDShowsOnAStartHidesOnAnyCancelAndLingersAfterTheDelivery) {
    ORLUNE_REQUIRE_DESKTOP();
    const auto hud = std::make_shared<CountingHUD>();
    controller_->setHUD(hud);
    xdotool({"key", "ctrl+shift+space"});
    ASSERT_TRUE(spinUntil([&] { return dictation_->starts == 1; }));
    EXPECT_EQ(hud->steps, std::vector<std::string>{"started"});
    xdotool({"key", "Escape"});
    ASSERT_TRUE(spinUntil([&] { return dictation_->cancels == 1; }));
    EXPECT_EQ(hud->steps, (std::vector<std::string>{"started", "cancelled"}));

    // A cancel from elsewhere (the tray, the command line) hides it and releases Escape.
    controller_->perform(DictationCommand::toggle);
    ASSERT_TRUE(controller_->escMonitor().isRegistered());
    dictation_->running = false;
    ASSERT_TRUE(dictation_->runCancelled);
    dictation_->runCancelled();
    EXPECT_FALSE(controller_->escMonitor().isRegistered());
    EXPECT_EQ(hud->steps.back(), "cancelled");

    controller_->perform(DictationCommand::toggle);
    dictation_->running = false;
    dictation_->insertionFinished();
    EXPECT_EQ(hud->steps.back(), "finished");
    EXPECT_FALSE(controller_->escMonitor().isRegistered());
    controller_->setHUD(nullptr);
}

TEST_F(ControllerTest, EscapeIsReleasedWhenATakeEndsWithoutText) {
    ORLUNE_REQUIRE_DESKTOP();
    controller_->perform(DictationCommand::toggle);
    ASSERT_TRUE(controller_->escMonitor().isRegistered());
    // A failed or empty take ends its delivery at once.
    dictation_->running = false;
    ASSERT_TRUE(dictation_->insertionFinished);
    dictation_->insertionFinished();
    EXPECT_FALSE(controller_->escMonitor().isRegistered());
}

TEST_F(ControllerTest, ABusyDictationStartsNothingAndHoldsNoEscape) {
    ORLUNE_REQUIRE_DESKTOP();
    dictation_->busy = true;
    controller_->handleHotKeyEvent(RecordingTriggerKeyEvent::keyDown);
    EXPECT_EQ(dictation_->starts, 0);
    EXPECT_FALSE(controller_->escMonitor().isRegistered());
}

TEST_F(ControllerTest, RegistrationStatusFollowsTheSettings) {
    ORLUNE_REQUIRE_DESKTOP();
    // Shift alone is not a shortcut: the settings refuse it and keep the working one.
    EXPECT_FALSE(settings_->updateShortcut(RecordingShortcut(0, {Modifier::shift}, "A")));
    EXPECT_TRUE(controller_->monitor().isRegistered());

    OtherClient other;
    const auto k = grabber_->keycodeFor(XK_k);
    ASSERT_TRUE(other.grab(*k, X11KeyTable::kControlMask | X11KeyTable::kMod1Mask));
    EXPECT_TRUE(settings_->updateShortcut(
        RecordingShortcut(40, {Modifier::control, Modifier::option}, "K")));
    EXPECT_EQ(settings_->registration(), HotkeyRegistrationStatus::failed(
                                             std::string(HotkeyRegistrationStatus::kAlreadyInUse)));
    // The old shortcut still starts a take.
    EXPECT_TRUE(controller_->monitor().isRegistered());

    controller_->perform(DictationCommand::start);
    ASSERT_TRUE(controller_->escMonitor().isRegistered());
    settings_->setEnabled(false);
    EXPECT_EQ(settings_->registration(), HotkeyRegistrationStatus::disabled());
    EXPECT_FALSE(controller_->monitor().isRegistered());
    EXPECT_FALSE(controller_->escMonitor().isRegistered());
}

TEST_F(ControllerTest, CommandsTakeTheSameRoads) {
    ORLUNE_REQUIRE_DESKTOP();
    controller_->perform(DictationCommand::finish);
    EXPECT_EQ(dictation_->finishes, 1);
    controller_->perform(DictationCommand::start);
    controller_->perform(DictationCommand::start);
    EXPECT_EQ(dictation_->starts, 1);
    controller_->perform(DictationCommand::toggle);
    EXPECT_EQ(dictation_->finishes, 2);
    controller_->perform(DictationCommand::toggle);
    EXPECT_EQ(dictation_->starts, 2);
    controller_->perform(DictationCommand::cancel);
    EXPECT_EQ(dictation_->cancels, 1);
}

} // namespace
} // namespace orlune
