// What the notices of a refused microphone open: the desktop's own sound settings before a
// mixer, never another desktop's, and nothing where none is installed; found and started for
// real through GIO over desktop entries a test installs in folders of its own.

#include "Orlune_Vesk/Permissions/PrivacySettings.hpp"
#include "Orlune_Vesk/Permissions/SoundSettings.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace orlune {
namespace {

using namespace std::chrono_literals;

TEST(SoundSettings, TheCurrentDesktopsOwnComeBeforeAMixerAndOthersNever) {
    struct Case {
        std::vector<std::string> installed;
        std::vector<std::string> desktops;
        std::optional<std::string> chosen;
    };
    const std::string gnome = "gnome-sound-panel.desktop";
    const std::string kde = "kcm_pulseaudio.desktop";
    const std::string mixer = "pavucontrol.desktop";
    const std::vector<Case> cases{
        {{mixer, gnome}, {"ubuntu", "GNOME"}, gnome},
        {{gnome, kde, mixer}, {"KDE"}, kde},
        {{mixer}, {"XFCE"}, mixer},
        // GNOME's panel on another desktop is not offered; a mixer is.
        {{gnome, mixer}, {"XFCE"}, mixer},
        {{gnome}, {"XFCE"}, std::nullopt},
        {{gnome}, {}, std::nullopt},
        {{}, {"GNOME"}, std::nullopt},
        {{"org.pulseaudio.pavucontrol.desktop", mixer}, {}, "org.pulseaudio.pavucontrol.desktop"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SoundSettings::choose(c.installed, c.desktops), c.chosen);
    }
}

TEST(SoundSettings, ReadsTheDesktopsNamesFromTheEnvironment) {
    {
        const testsupport::ScopedEnvironment env(
            std::vector<testsupport::ScopedEnvironment::Change>{
                {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}});
        EXPECT_EQ(SoundSettings::currentDesktops(), (std::vector<std::string>{"ubuntu", "GNOME"}));
    }
    {
        const testsupport::ScopedEnvironment env(
            std::vector<testsupport::ScopedEnvironment::Change>{
                {"XDG_CURRENT_DESKTOP", std::nullopt}});
        EXPECT_TRUE(SoundSettings::currentDesktops().empty());
    }
}

// A desktop whose installed applications are only those the test writes. GIO reads the
// folders once per process: every test here that asks GIO runs in a process of its own.
struct Desktop {
    testsupport::TempDirectory home{"orlune-sound-settings"};
    std::filesystem::path marker = home.path() / "opened";
    testsupport::ScopedEnvironment env{{
        {"XDG_DATA_HOME", (home.path() / "home").string()},
        {"XDG_DATA_DIRS", (home.path() / "system").string()},
        {"XDG_CURRENT_DESKTOP", "XFCE"},
    }};

    Desktop() {
        std::filesystem::create_directories(home.path() / "home" / "applications");
        std::filesystem::create_directories(home.path() / "system" / "applications");
    }
    void install(const std::string& id) {
        std::ofstream entry(home.path() / "system" / "applications" / id);
        entry << "[Desktop Entry]\nType=Application\nName=Volume Control\n"
              << "Exec=sh -c \"echo opened > " << marker.string() << "\"\n";
    }
};

TEST(SoundSettings, OpensTheInstalledMixer) {
    Desktop desktop;
    desktop.install("pavucontrol.desktop");
    EXPECT_EQ(SoundSettings::find(), "pavucontrol.desktop");
    EXPECT_EQ(PrivacySettings::desktop().actionTitle(DictationPermission::microphoneDenied),
              "Open Sound Settings");
    // Speech recognition is never refused here, and nothing fixes it.
    EXPECT_EQ(PrivacySettings::desktop().actionTitle(DictationPermission::speechDenied),
              std::nullopt);
    ASSERT_TRUE(SoundSettings::open());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(desktop.marker) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(std::filesystem::exists(desktop.marker)) << "the mixer never started";
}

TEST(SoundSettings, WithoutSoundSettingsNothingIsOffered) {
    Desktop desktop;
    // Another desktop's settings only.
    desktop.install("gnome-sound-panel.desktop");
    EXPECT_EQ(SoundSettings::find(), std::nullopt);
    EXPECT_EQ(PrivacySettings::desktop().actionTitle(DictationPermission::microphoneDenied),
              std::nullopt);
    EXPECT_FALSE(SoundSettings::open());
    EXPECT_FALSE(std::filesystem::exists(desktop.marker));
}

} // namespace
} // namespace orlune
