#include "Core/Json/Json.hpp"
#include "OrluneFeatures/Settings/GlobalHotkeySettings.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "tests/Support/Settings/RecordingSettingsStore.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Modifier = RecordingShortcut::Modifier;
using Status = HotkeyRegistrationStatus;

class GlobalHotkeySettingsTest : public testing::Test {
protected:
    std::unique_ptr<GlobalHotkeySettings> make() {
        auto made = std::make_unique<GlobalHotkeySettings>(store);
        made->setOnChange([this] { ++changes; });
        return made;
    }

    std::shared_ptr<testsupport::RecordingSettingsStore> store =
        std::make_shared<testsupport::RecordingSettingsStore>();
    int changes = 0;
};

TEST_F(GlobalHotkeySettingsTest, AnEmptyStoreGivesTheDefaultsAndCreationWritesNothing) {
    const auto hotkey = make();
    EXPECT_TRUE(hotkey->enabled());
    EXPECT_EQ(hotkey->triggerMode(), RecordingTriggerMode::toggle);
    EXPECT_EQ(hotkey->shortcut(), RecordingShortcut::defaultShortcut());
    EXPECT_EQ(hotkey->registration(), Status::pending());
    EXPECT_TRUE(store->writes().empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(GlobalHotkeySettingsTest, StoredValuesAndTheirFallbacks) {
    struct Case {
        std::string name;
        std::optional<bool> enabled;
        std::optional<std::string> mode;
        std::optional<std::string> shortcut;
        bool expectEnabled;
        RecordingTriggerMode expectMode;
        RecordingShortcut expectShortcut;
    };
    const RecordingShortcut commandK(40, {Modifier::command}, "K");
    const RecordingShortcut fallback = RecordingShortcut::defaultShortcut();
    const std::vector<Case> cases = {
        {"stored values", false, "hold", R"({"keyCode":40,"modifiers":["command"],"key":"K"})",
         false, RecordingTriggerMode::hold, commandK},
        {"mode in capitals", std::nullopt, "Hold", std::nullopt, true, RecordingTriggerMode::toggle,
         fallback},
        {"another word", std::nullopt, "push", std::nullopt, true, RecordingTriggerMode::toggle,
         fallback},
        {"shift alone", std::nullopt, std::nullopt,
         R"({"keyCode":0,"modifiers":["shift"],"key":"A"})", true, RecordingTriggerMode::toggle,
         fallback},
        {"empty key", std::nullopt, std::nullopt,
         R"({"keyCode":0,"modifiers":["control"],"key":""})", true, RecordingTriggerMode::toggle,
         fallback},
        {"unknown modifier", std::nullopt, std::nullopt,
         R"({"keyCode":0,"modifiers":["hyper"],"key":"A"})", true, RecordingTriggerMode::toggle,
         fallback},
        {"not JSON", std::nullopt, std::nullopt, "Ctrl+Shift+Space", true,
         RecordingTriggerMode::toggle, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store = std::make_shared<testsupport::RecordingSettingsStore>();
        if (c.enabled) {
            store->setBool(*c.enabled, PreferenceKeys::hotkeyEnabled);
        }
        store->setString(c.mode, PreferenceKeys::hotkeyMode);
        store->setString(c.shortcut, PreferenceKeys::hotkeyShortcut);
        store->forgetWrites();
        const auto hotkey = make();
        EXPECT_EQ(hotkey->enabled(), c.expectEnabled);
        EXPECT_EQ(hotkey->triggerMode(), c.expectMode);
        EXPECT_EQ(hotkey->shortcut(), c.expectShortcut);
        EXPECT_EQ(hotkey->registration(), c.expectEnabled ? Status::pending() : Status::disabled());
        EXPECT_TRUE(store->writes().empty()) << "a fallback is not written back";
    }
}

TEST_F(GlobalHotkeySettingsTest, EveryAssignmentOfEnabledOrModeStoresItAndAsksForRegistration) {
    const auto hotkey = make();
    hotkey->setRegistration(Status::registered());
    hotkey->setEnabled(true);
    EXPECT_EQ(store->writesTo(PreferenceKeys::hotkeyEnabled), 1);
    EXPECT_EQ(hotkey->registration(), Status::pending());
    EXPECT_EQ(changes, 1);

    hotkey->setEnabled(false);
    EXPECT_FALSE(store->bool_(PreferenceKeys::hotkeyEnabled, true));
    EXPECT_EQ(hotkey->registration(), Status::disabled());
    EXPECT_EQ(changes, 2);

    hotkey->setRegistration(Status::registered());
    hotkey->setTriggerMode(RecordingTriggerMode::toggle);
    hotkey->setTriggerMode(RecordingTriggerMode::hold);
    EXPECT_EQ(store->writesTo(PreferenceKeys::hotkeyMode), 2);
    EXPECT_EQ(store->string(PreferenceKeys::hotkeyMode), "hold");
    EXPECT_EQ(hotkey->registration(), Status::registered()) << "the mode needs no new key grab";
    EXPECT_EQ(changes, 4);
}

TEST_F(GlobalHotkeySettingsTest, ObserversHearOnlyOfRealChanges) {
    const auto hotkey = make();
    int enabledChanges = 0;
    int registrationChanges = 0;
    const Subscription a =
        hotkey->observe(GlobalHotkeySettings::Property::enabled, [&] { ++enabledChanges; });
    const Subscription b = hotkey->observe(GlobalHotkeySettings::Property::registration,
                                           [&] { ++registrationChanges; });
    hotkey->setEnabled(true);
    EXPECT_EQ(enabledChanges, 0);
    EXPECT_EQ(registrationChanges, 0) << "pending stays pending";
    hotkey->setRegistration(Status::failed("x"));
    hotkey->setRegistration(Status::failed("x"));
    hotkey->setRegistration(Status::failed("y"));
    EXPECT_EQ(registrationChanges, 2);
    hotkey->setEnabled(false);
    EXPECT_EQ(enabledChanges, 1);
}

TEST_F(GlobalHotkeySettingsTest, AShortcutWithoutARealModifierIsRefused) {
    const auto hotkey = make();
    hotkey->setRegistration(Status::registered());
    EXPECT_FALSE(hotkey->updateShortcut(RecordingShortcut(0, {Modifier::shift}, "A")));
    EXPECT_EQ(hotkey->registration(), Status::failed("Add Super, Ctrl, or Alt to the shortcut."));
    EXPECT_EQ(hotkey->shortcut(), RecordingShortcut::defaultShortcut());
    EXPECT_EQ(store->writesTo(PreferenceKeys::hotkeyShortcut), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(GlobalHotkeySettingsTest, TheCurrentShortcutAgainRetriesOnlyAFailedRegistration) {
    const auto hotkey = make();
    hotkey->setRegistration(Status::registered());
    EXPECT_TRUE(hotkey->updateShortcut(RecordingShortcut::defaultShortcut()));
    EXPECT_EQ(hotkey->registration(), Status::registered());
    EXPECT_EQ(changes, 0);

    hotkey->setRegistration(Status::failed(std::string(Status::kAlreadyInUse)));
    EXPECT_TRUE(hotkey->updateShortcut(RecordingShortcut::defaultShortcut()));
    EXPECT_EQ(hotkey->registration(), Status::pending());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->writesTo(PreferenceKeys::hotkeyShortcut), 0);
}

TEST_F(GlobalHotkeySettingsTest, ANewShortcutIsStoredAsJsonAndReadBack) {
    const RecordingShortcut optionSpace(49, {Modifier::option, Modifier::command}, "Space");
    {
        const auto hotkey = make();
        hotkey->setEnabled(false);
        changes = 0;
        EXPECT_TRUE(hotkey->updateShortcut(optionSpace));
        EXPECT_EQ(hotkey->shortcut(), optionSpace);
        EXPECT_EQ(hotkey->registration(), Status::disabled()) << "switched off, nothing to grab";
        EXPECT_EQ(changes, 1);
    }
    const Json stored = Json::parse(*store->string(PreferenceKeys::hotkeyShortcut));
    EXPECT_EQ(stored.at("keyCode"), 49);
    EXPECT_EQ(stored.at("key"), "Space");
    EXPECT_EQ(stored.at("modifiers").size(), 2u);
    EXPECT_EQ(GlobalHotkeySettings(store).shortcut(), optionSpace);
}

TEST_F(GlobalHotkeySettingsTest, AShortcutThatCannotBeStoredKeepsTheStoredOneAndReportsFailure) {
    const RecordingShortcut commandK(40, {Modifier::command}, "K");
    const auto hotkey = make();
    ASSERT_TRUE(hotkey->updateShortcut(commandK));
    hotkey->setRegistration(Status::registered());
    changes = 0;
    store->forgetWrites();

    // A key label that is not UTF-8 cannot be written as JSON.
    EXPECT_FALSE(hotkey->updateShortcut(RecordingShortcut(7, {Modifier::control}, "\xFF")));
    EXPECT_EQ(hotkey->shortcut(), commandK);
    EXPECT_EQ(hotkey->registration(), Status::registered());
    EXPECT_TRUE(store->writes().empty()) << "the stored shortcut is neither replaced nor removed";
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(GlobalHotkeySettings(store).shortcut(), commandK);
}

} // namespace
} // namespace orlune
