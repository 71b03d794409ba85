#include "OrluneUI/Kit/MotionPreference.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

// GIO names a struct member "signals", which Qt defines as a keyword macro.
#undef signals
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace orlune {
namespace {

template <class F>
bool pumpUntil(F done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

bool hasSchema() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr
            ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
            : nullptr;
    if (schema == nullptr) {
        return false;
    }
    g_settings_schema_unref(schema);
    return true;
}

TEST(MotionPreference, FollowsTheDesktopAnimationsSettingAndTheOverrideWins) {
    // The in-memory backend: the user's own settings are never touched.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    if (!hasSchema()) {
        GTEST_SKIP() << "no org.gnome.desktop.interface schema (gsettings-desktop-schemas)";
    }
    MotionPreference preference;
    ASSERT_TRUE(preference.hasDesktopSetting());
    EXPECT_FALSE(preference.reduceMotion()) << "animations are on by default";
    QSignalSpy changes(&preference, &MotionPreference::reduceMotionChanged);

    GSettings* desktop = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(desktop, "enable-animations", FALSE);
    ASSERT_TRUE(pumpUntil([&] { return preference.reduceMotion(); }));
    EXPECT_EQ(changes.count(), 1);

    preference.setOverride(false);
    EXPECT_FALSE(preference.reduceMotion());
    preference.setOverride(std::nullopt);
    EXPECT_TRUE(preference.reduceMotion());
    g_settings_set_boolean(desktop, "enable-animations", TRUE);
    ASSERT_TRUE(pumpUntil([&] { return !preference.reduceMotion(); }));
    preference.setOverride(true);
    EXPECT_TRUE(preference.reduceMotion());
    g_settings_reset(desktop, "enable-animations");
    g_object_unref(desktop);
}

// Other desktops' animation switches, in this user's configuration folder: KDE's duration
// factor of 0, GTK's gtk-enable-animations off (Xfce, Cinnamon, MATE). A file written while the
// preference runs is followed.
TEST(MotionPreference, FollowsKdeAndGtkAnimationSwitchesInTheConfigurationFolder) {
    setenv("GSETTINGS_BACKEND", "memory", 1);
    struct Case {
        const char* file;
        const char* off;
        const char* on;
    };
    const std::vector<Case> cases{
        {"kdeglobals", "[KDE]\nAnimationDurationFactor=0\n", "[KDE]\nAnimationDurationFactor=1\n"},
        {"gtk-3.0/settings.ini", "[Settings]\ngtk-enable-animations=false\n",
         "[Settings]\ngtk-enable-animations=true\n"},
        {"gtk-4.0/settings.ini", "[Settings]\ngtk-enable-animations=0\n",
         "[Settings]\ngtk-enable-animations=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const testsupport::TempDirectory home("orlune-motion");
        const testsupport::ScopedEnvironment config({{"XDG_CONFIG_HOME", home.path().string()}});
        const std::filesystem::path file = home.path() / c.file;
        std::filesystem::create_directories(file.parent_path());
        const auto write = [&](const char* text) { std::ofstream(file, std::ios::trunc) << text; };
        write(c.on);
        MotionPreference preference;
        EXPECT_FALSE(preference.reduceMotion());
        write(c.off);
        EXPECT_TRUE(pumpUntil([&] { return preference.reduceMotion(); }));
        write(c.on);
        EXPECT_TRUE(pumpUntil([&] { return !preference.reduceMotion(); }));
    }
}

} // namespace
} // namespace orlune
