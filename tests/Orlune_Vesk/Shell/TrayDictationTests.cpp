// What the tray's dictation items start, beside the shortcut's machinery as the application
// wires it. No Qt here: the rule is the controller's and the hot key's.

#include "Orlune_Vesk/Dictation/QuickDictationHotKeys.hpp"
#include "Orlune_Vesk/HotKey/RecordingHotKeyController.hpp"
#include "Orlune_Vesk/Tray/TrayDictation.hpp"
#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

// A hot-key monitor that only remembers whether its key is registered.
class HeldKeyMonitor final : public GlobalHotKeyMonitor {
public:
    RegistrationResult registerKey(std::uint32_t, const RecordingShortcut::Modifiers&) override {
        registered_ = true;
        return RegistrationResult::registered();
    }
    void unregister() override { registered_ = false; }
    bool isRegistered() const override { return registered_; }

private:
    bool registered_ = false;
};

// The tray starts in-app takes: the words wait to be copied, nothing is inserted into the field
// that had the focus, and Escape stays the desktop's. A shortcut's take beside it inserts and
// holds Escape, and the tray's cancel still ends it and gives Escape back.
TEST(TrayDictation, ATakeFromTheTrayIsOnlyCopiedAndLeavesEscapeAlone) {
    quicktest::QuickRig rig;
    const auto controller = rig.makeController();
    auto shortcut = std::make_unique<HeldKeyMonitor>();
    auto escape = std::make_unique<HeldKeyMonitor>();
    const HeldKeyMonitor& escapeKey = *escape;
    const auto hotKeys = std::make_shared<RecordingHotKeyController>(
        std::make_shared<QuickDictationHotKeys>(controller),
        std::shared_ptr<GlobalHotkeySettings>(rig.settings, &rig.settings->globalHotkey()),
        std::move(shortcut), std::move(escape));
    hotKeys->wire();

    rig.script("from the tray");
    TrayDictation::toggle(*controller);
    rig.settle();
    ASSERT_TRUE(controller->driver().isRunning());
    EXPECT_FALSE(controller->automaticallyInserts());
    EXPECT_FALSE(escapeKey.isRegistered());
    TrayDictation::toggle(*controller);
    rig.settle();
    ASSERT_TRUE(controller->lastDictation());
    EXPECT_EQ(controller->lastDictation()->rawText, "from the tray");
    EXPECT_EQ(controller->lastResult(), controller->lastDictation()->text());
    ASSERT_EQ(rig.targets->captured.size(), 1U);
    const auto& field = *rig.targets->captured[0];
    EXPECT_TRUE(field.inserts.empty());
    EXPECT_TRUE(field.prepareIntents.empty());
    EXPECT_EQ(field.pasteCount, 0);
    EXPECT_EQ(controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::idle);

    rig.script("from the shortcut");
    hotKeys->perform(DictationCommand::toggle);
    rig.settle();
    EXPECT_TRUE(controller->automaticallyInserts());
    EXPECT_TRUE(escapeKey.isRegistered());
    TrayDictation::cancel(*controller);
    rig.settle();
    EXPECT_FALSE(controller->driver().isRunning());
    EXPECT_FALSE(escapeKey.isRegistered());
}

} // namespace
} // namespace orlune
