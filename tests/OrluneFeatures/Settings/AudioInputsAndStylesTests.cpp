#include "Core/Async/RunBlocking.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "tests/OrluneFeatures/Fakes/SettingsFakes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace settingstest;
using Property = SettingsViewModel::Property;

const AudioInputDevice kBuiltIn{"alsa_input.pci.analog-stereo", "Built-in Microphone", true};
const AudioInputDevice kHeadset{"alsa_input.usb-headset.mono", "USB Headset", false};

class AudioInputsTest : public testing::Test, protected ModelFixture {
protected:
    void refresh(SettingsViewModel& model) { runUntilIdle(executor, model.refreshAudioInputs()); }
};

TEST_F(AudioInputsTest, WithoutAnEnumeratorThereIsNothingToList) {
    const auto model = make(modelInputs({.enumerator = true}));
    refresh(*model);
    EXPECT_FALSE(model->hasAudioInputs());
    EXPECT_EQ(model->activeMicName(), std::nullopt);
    EXPECT_EQ(inputs->listings, 0);
}

TEST_F(AudioInputsTest, ChoosingAMicrophoneStoresItAndTellsTheCapture) {
    inputs->devices = {kBuiltIn, kHeadset};
    const auto model = make();
    refresh(*model);
    EXPECT_TRUE(model->hasAudioInputs());
    EXPECT_EQ(model->activeMicName(), "Built-in Microphone");
    EXPECT_TRUE(inputs->selections.empty()) << "nothing chosen, nothing to select";

    model->setSelectedAudioInputID(kHeadset.id);
    EXPECT_EQ(store->string(PreferenceKeys::audioInputDeviceID), kHeadset.id);
    EXPECT_EQ(inputs->selections, std::vector<std::optional<std::string>>{kHeadset.id});
    EXPECT_EQ(model->activeMicName(), "USB Headset");

    store->forgetWrites();
    model->setSelectedAudioInputID(kHeadset.id);
    EXPECT_TRUE(store->writes().empty());
    EXPECT_EQ(inputs->selections.size(), 1u);
}

TEST_F(AudioInputsTest, AMicrophoneThatWentAwayFallsBackToTheDefault) {
    inputs->devices = {kBuiltIn, kHeadset};
    const auto model = make();
    refresh(*model);
    model->setSelectedAudioInputID(kHeadset.id);
    inputs->selections.clear();

    refresh(*model);
    EXPECT_EQ(inputs->selections, std::vector<std::optional<std::string>>{kHeadset.id})
        << "a refresh that still finds the device selects it again";

    inputs->devices = {kBuiltIn};
    inputs->selections.clear();
    refresh(*model);
    EXPECT_EQ(model->audioInputDevices(), std::vector<AudioInputDevice>{kBuiltIn});
    EXPECT_EQ(model->selectedAudioInputID(), std::nullopt);
    EXPECT_EQ(store->string(PreferenceKeys::audioInputDeviceID), std::nullopt);
    EXPECT_EQ(inputs->selections, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_EQ(model->activeMicName(), "Built-in Microphone");

    inputs->devices = {};
    model->setSelectedAudioInputID(kHeadset.id);
    refresh(*model);
    EXPECT_EQ(model->selectedAudioInputID(), std::nullopt) << "an empty list clears the choice";
    EXPECT_EQ(model->activeMicName(), std::nullopt);
    EXPECT_FALSE(model->hasAudioInputs());
}

TEST_F(AudioInputsTest, TheListNotifiesOnlyWhenItChangesAndARefreshCanRunOnItsOwn) {
    inputs->devices = {kBuiltIn};
    const auto model = make();
    NotificationCounter listed(*model, Property::audioInputDevices);
    model->startAudioInputRefresh();
    EXPECT_EQ(inputs->listings, 0) << "started, not run inline";
    executor.runUntilIdle();
    model->startAudioInputRefresh();
    executor.runUntilIdle();
    EXPECT_EQ(inputs->listings, 2);
    EXPECT_EQ(listed.count(), 1);
}

TEST_F(AudioInputsTest, ARefreshFinishingAfterTheModelWentDoesNothing) {
    inputs->devices = {kBuiltIn};
    auto model = make();
    Handle<void> running = spawn(executor, model->refreshAudioInputs());
    model.reset();
    executor.runUntilIdle();
    EXPECT_TRUE(running.done());
}

class StylesTest : public testing::Test, protected ModelFixture {};

TEST_F(StylesTest, SelectingAStyleAlwaysTellsTheOwnerAndStoresNothing) {
    const auto model = make();
    std::vector<std::string> chosen;
    model->setOnSelectStyle([&chosen](const StylePreset& style) { chosen.push_back(style.id()); });
    NotificationCounter active(*model, Property::activeStyle);
    NotificationCounter name(*model, Property::activeStyleName);
    model->selectStyle(StylePreset::standard());
    EXPECT_EQ(chosen, std::vector<std::string>{StylePreset::standard().id()});
    EXPECT_EQ(active.count(), 0);
    EXPECT_EQ(name.count(), 0);

    model->selectStyle(StylePreset::formal());
    EXPECT_EQ(model->activeStyle(), StylePreset::formal());
    EXPECT_EQ(model->activeStyleName(), StylePreset::formal().name());
    EXPECT_EQ(active.count(), 1);
    EXPECT_TRUE(store->writes().empty());
}

TEST_F(StylesTest, TheStyleModelIsMirrored) {
    const auto model = make();
    const StylePreset mine("custom.1", "Mine", "Write like me.");
    std::vector<StylePreset> options = StylePreset::builtIns();
    options.push_back(mine);
    NotificationCounter listed(*model, Property::styleOptions);
    model->applyStyles(mine, options);
    model->applyStyles(mine, options);
    EXPECT_EQ(model->activeStyle(), mine);
    EXPECT_EQ(model->activeStyleName(), "Mine");
    EXPECT_EQ(model->styleOptions(), options);
    EXPECT_EQ(listed.count(), 1);
}

} // namespace
} // namespace orlune
