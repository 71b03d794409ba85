#include "Core/Audio/AudioInputSelection.hpp"
#include "Core/Audio/PreferredAudioInput.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

const AudioInputDevice usb{"alsa_input.usb-Blue_Yeti-00.analog-stereo", "Yeti", false};
const AudioInputDevice builtIn{"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in", true};
const AudioInputDevice headset{"bluez_input.00_11_22_33_44_55", "Headset", false};

TEST(AudioInputSelection, Resolve) {
    struct Case {
        const char* name;
        std::vector<AudioInputDevice> devices;
        std::optional<std::string> preferred;
        std::optional<AudioInputDevice> expected;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, std::nullopt, std::nullopt},
        {"empty list with a preference", {}, usb.id, std::nullopt},
        {"preferred is listed", {usb, builtIn, headset}, headset.id, headset},
        {"no preference takes the default", {usb, builtIn}, std::nullopt, builtIn},
        {"missing preference takes the default", {usb, builtIn}, "gone", builtIn},
        {"no default takes the first", {usb, headset}, "gone", usb},
        {"id match is exact", {usb, builtIn}, "YETI", builtIn},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioInputSelection::resolve(c.devices, c.preferred), c.expected) << c.name;
    }
}

TEST(AudioInputSelection, IsPreferredMissing) {
    const std::vector<AudioInputDevice> none;
    const std::vector<AudioInputDevice> two = {usb, builtIn};
    EXPECT_FALSE(AudioInputSelection::isPreferredMissing(none, std::nullopt));
    EXPECT_TRUE(AudioInputSelection::isPreferredMissing(none, usb.id));
    EXPECT_FALSE(AudioInputSelection::isPreferredMissing(two, usb.id));
    EXPECT_TRUE(AudioInputSelection::isPreferredMissing(two, headset.id));
}

TEST(AudioInputDevice, EqualityAndHashCoverAllFields) {
    AudioInputDevice renamed = usb;
    renamed.name = "Other";
    AudioInputDevice flagged = usb;
    flagged.isDefault = true;
    EXPECT_EQ(usb, AudioInputDevice(usb));
    EXPECT_NE(usb, renamed);
    EXPECT_NE(usb, flagged);
    const std::hash<AudioInputDevice> hash;
    EXPECT_EQ(hash(usb), hash(AudioInputDevice(usb)));
    EXPECT_NE(hash(usb), hash(renamed));
}

TEST(PreferredAudioInput, SetsAndClears) {
    PreferredAudioInput preferred(usb.id);
    EXPECT_EQ(preferred.deviceUID(), usb.id);
    preferred.setDeviceUID(headset.id);
    EXPECT_EQ(preferred.deviceUID(), headset.id);
    preferred.setDeviceUID(std::nullopt);
    EXPECT_EQ(preferred.deviceUID(), std::nullopt);
    EXPECT_EQ(&PreferredAudioInput::shared(), &PreferredAudioInput::shared());
}

} // namespace
} // namespace orlune
