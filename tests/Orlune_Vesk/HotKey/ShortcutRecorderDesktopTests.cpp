// The settings' shortcut recorder on the private X server, over the real hot-key controller and
// its grabs: key presses from xdotool (XTest) into the recorder's window, then from anywhere.

#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/HotKey/RecordingHotKeyController.hpp"
#include "Orlune_Vesk/HotKey/X11HotKeyMonitor.hpp"
#include "Orlune_Vesk/Settings/HotKeyRecorder.hpp"
#include "Orlune_Vesk/Settings/ShortcutRecorderRow.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

namespace orlune {
namespace {

using namespace desktoptest;

class StartCounter final : public HotKeyDictation {
public:
    bool isRunning() const override { return running; }
    bool isBusy() const override { return false; }
    void start(bool) override {
        ++starts;
        running = true;
    }
    bool finish() override {
        running = false;
        return true;
    }
    void cancel() override { running = false; }
    void setOnAutomaticInsertionFinished(std::function<void()>) override {}

    bool running = false;
    int starts = 0;
};

TEST(ShortcutRecorderOnTheDesktop, TheRecordedShortcutStartsATakeAndTheOldOneNoLongerDoes) {
    ORLUNE_REQUIRE_DESKTOP();
    resetFocus();
    const std::shared_ptr<X11KeyGrabber> grabber = X11KeyGrabber::connect();
    ASSERT_NE(grabber, nullptr);
    auto settings =
        std::make_shared<GlobalHotkeySettings>(std::make_shared<InMemorySettingsStore>());
    auto dictation = std::make_shared<StartCounter>();
    auto controller = std::make_shared<RecordingHotKeyController>(
        dictation, settings, std::make_unique<X11HotKeyMonitor>(grabber),
        std::make_unique<X11HotKeyMonitor>(grabber));
    controller->wire();
    controller->applyRegistration();
    ASSERT_EQ(settings->registration(), HotkeyRegistrationStatus::registered());
    ASSERT_EQ(settings->shortcut().displayText(), "Ctrl+Shift+Space");

    std::weak_ptr<RecordingHotKeyController> weak = controller;
    HotKeyRecorder recorder({[weak] {
                                 if (auto c = weak.lock()) {
                                     c->releaseForRecording();
                                 }
                             },
                             [weak] {
                                 if (auto c = weak.lock()) {
                                     c->applyRegistration();
                                 }
                             }});
    QWidget window;
    window.resize(520, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* row = new ShortcutRecorderRow(*settings, &recorder, &window);
    layout->addWidget(row);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isVisible() && window.winId() != 0; }));
    xdotool({"windowfocus", "--sync", std::to_string(window.winId())});
    ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));

    // While the recorder listens, the current shortcut is recorded, not started.
    row->keycap()->click();
    ASSERT_TRUE(recorder.isCapturing());
    EXPECT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);
    EXPECT_TRUE(spinUntil([&] { return !recorder.isCapturing(); }));
    EXPECT_EQ(dictation->starts, 0);

    // A new shortcut, typed into the recorder.
    row->keycap()->click();
    EXPECT_EQ(xdotool({"key", "ctrl+alt+d"}), 0);
    EXPECT_TRUE(spinUntil([&] { return !recorder.isCapturing(); }));
    EXPECT_EQ(settings->shortcut().displayText(), "Alt+Ctrl+D");
    EXPECT_EQ(settings->registration(), HotkeyRegistrationStatus::registered());
    EXPECT_EQ(row->status()->text(), QStringLiteral("Ready in every app"));

    // From any window now: the new shortcut starts a take, the old one does nothing.
    resetFocus();
    EXPECT_EQ(xdotool({"key", "ctrl+alt+d"}), 0);
    EXPECT_TRUE(spinUntil([&] { return dictation->starts == 1; }));
    dictation->running = false;
    EXPECT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);
    spinFor(std::chrono::milliseconds(400));
    EXPECT_EQ(dictation->starts, 1);
    delete row;
}

} // namespace
} // namespace orlune
