// Turning the desktop's accessibility on, for real: the private accessibility bus's IsEnabled
// and GNOME's toolkit-accessibility key (GSettings' memory backend in this process), changed
// only after one yes to a question that says what changes.

// GIO before Qt: Qt's "signals" keyword breaks its headers.
// clang-format off
#include <gio/gio.h>
// clang-format on

#include "Core/Async/Executor.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "Orlune_Vesk/Delivery/AccessibilitySwitch.hpp"
#include "Orlune_Vesk/Delivery/DesktopAccess.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orlune {
namespace {

using namespace desktoptest;
using Result = AccessibilitySwitch::Result;

void setBus(bool enabled) {
    const std::string command =
        std::string("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                    "--method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled ") +
        (enabled ? "'<true>'" : "'<false>'") + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

bool busOn() {
    return commandOutput("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                         "--method org.freedesktop.DBus.Properties.Get org.a11y.Status "
                         "IsEnabled")
               .find("true") != std::string::npos;
}

// GNOME's key as this process's GSettings hold it.
bool gnomeKey() {
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    const bool on = g_settings_get_boolean(settings, "toolkit-accessibility") != 0;
    g_object_unref(settings);
    return on;
}
void setGnomeKey(bool on) {
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(settings, "toolkit-accessibility", on ? TRUE : FALSE);
    g_settings_sync();
    g_object_unref(settings);
}

class AccessibilitySwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktopAvailable()) {
            return;
        }
        // Before any GSettings object exists in this process.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        main_ = std::make_unique<QtMainExecutor>();
        Executor::setMain(main_.get());
        setBus(false);
        setGnomeKey(false);
    }
    void TearDown() override {
        if (desktopAvailable()) {
            setBus(true);
        }
        Executor::setMain(nullptr);
        main_.reset();
    }

    struct Asked {
        int count = 0;
        std::string title;
        std::string text;
    };

    Result request(Asked& asked, bool answer) {
        return finish(
            spawn(*main_, AccessibilitySwitch::requestAccessibility(
                              [&asked, answer](const std::string& t, const std::string& x) {
                                  ++asked.count;
                                  asked.title = t;
                                  asked.text = x;
                                  return answer;
                              })));
    }

    std::unique_ptr<QtMainExecutor> main_;
};

TEST_F(AccessibilitySwitchTest, OneYesTurnsTheBusAndGnomesKeyOnAfterSayingSo) {
    ORLUNE_REQUIRE_DESKTOP();
    Asked asked;
    EXPECT_EQ(request(asked, true), Result::turnedOn);
    EXPECT_EQ(asked.count, 1);
    EXPECT_EQ(asked.title, "Turn on accessibility?");
    EXPECT_NE(asked.text.find("IsEnabled"), std::string::npos) << asked.text;
    EXPECT_NE(asked.text.find("toolkit-accessibility"), std::string::npos) << asked.text;
    EXPECT_TRUE(busOn());
    EXPECT_TRUE(gnomeKey());
    // Delivery sees it at once.
    const DesktopAccess desktop(nullptr, nullptr);
    EXPECT_TRUE(finish(spawn(*main_, desktop.accessibilityEnabled())));

    // Asked again once it is on: nothing to ask.
    Asked again;
    EXPECT_EQ(request(again, true), Result::alreadyOn);
    EXPECT_EQ(again.count, 0);
}

// Said as it is: every program of the desktop reads the fields, not Orlune alone; and the way
// back, asked the same way, turns off both again.
TEST_F(AccessibilitySwitchTest, TheWayBackTurnsBothOffAfterSayingSo) {
    ORLUNE_REQUIRE_DESKTOP();
    Asked on;
    ASSERT_EQ(request(on, true), Result::turnedOn);
    EXPECT_NE(on.text.find("every program on your desktop"), std::string::npos) << on.text;
    EXPECT_EQ(on.text.find("text fields to Orlune"), std::string::npos) << on.text;

    const auto turnOff = [this](Asked& asked, bool answer) {
        return finish(
            spawn(*main_, AccessibilitySwitch::requestTurningOff(
                              [&asked, answer](const std::string& t, const std::string& x) {
                                  ++asked.count;
                                  asked.title = t;
                                  asked.text = x;
                                  return answer;
                              })));
    };
    Asked no;
    EXPECT_EQ(turnOff(no, false), Result::declined);
    EXPECT_TRUE(busOn());
    Asked yes;
    EXPECT_EQ(turnOff(yes, true), Result::turnedOff);
    EXPECT_EQ(yes.title, "Turn off accessibility?");
    EXPECT_NE(yes.text.find("Screen readers"), std::string::npos) << yes.text;
    EXPECT_FALSE(busOn());
    EXPECT_FALSE(gnomeKey());
    Asked again;
    EXPECT_EQ(turnOff(again, true), Result::alreadyOff);
    EXPECT_EQ(again.count, 0);
}

TEST_F(AccessibilitySwitchTest, ANoChangesNothing) {
    ORLUNE_REQUIRE_DESKTOP();
    Asked asked;
    EXPECT_EQ(request(asked, false), Result::declined);
    EXPECT_EQ(asked.count, 1);
    EXPECT_FALSE(busOn());
    EXPECT_FALSE(gnomeKey());
}

TEST_F(AccessibilitySwitchTest, AKeyLeftOffIsTurnedOnEvenWithTheBusOn) {
    ORLUNE_REQUIRE_DESKTOP();
    setBus(true);
    Asked asked;
    EXPECT_EQ(request(asked, true), Result::turnedOn);
    EXPECT_EQ(asked.count, 1);
    EXPECT_TRUE(gnomeKey());
}

} // namespace
} // namespace orlune
