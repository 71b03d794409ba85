// The settings window's pages, their summary lines, the engine and polishing choices and the
// landing that launch fixtures ask for.
#include "OrluneFeatures/Settings/SettingsDestination.hpp"
#include "OrluneFeatures/Settings/SettingsLanding.hpp"
#include "tests/OrluneFeatures/Fakes/SettingsFakes.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace settingstest;
using D = SettingsDestination;
using Anchor = SettingsLanding::Anchor;

TEST(SettingsNavigationTests, TheSectionsOfEachPlatform) {
    EXPECT_EQ(settingsSections(SettingsPlatform::macOS),
              (std::vector<SettingsSection>{
                  {"Dictation & writing", {D::dictation, D::polishing, D::shortcut, D::library}},
                  {"Your data", {D::privacy, D::account}}}));
    EXPECT_EQ(settingsSections(SettingsPlatform::iOS),
              (std::vector<SettingsSection>{
                  {"Dictation & writing", {D::dictation, D::polishing, D::library, D::keyboard}},
                  {"Your data", {D::privacy, D::account}}}));
}

TEST(SettingsNavigationTests, DestinationsByRawValue) {
    EXPECT_EQ(fromRaw<D>("privacy"), D::privacy);
    EXPECT_EQ(fromRaw<D>("Dictation"), std::nullopt);
    EXPECT_EQ(fromRaw<D>("settings"), std::nullopt);
    for (const D destination : allCases<D>()) {
        EXPECT_EQ(title(destination, SettingsPlatform::iOS),
                  title(destination, SettingsPlatform::macOS));
        EXPECT_FALSE(systemImage(destination).empty());
    }
    EXPECT_EQ(title(D::polishing, SettingsPlatform::macOS), "Polish & Style");
    EXPECT_EQ(title(D::privacy, SettingsPlatform::macOS), "Privacy & Data");
}

TEST(SettingsNavigationTests, OnlyTheConnectionTestRowsAreTestRows) {
    EXPECT_FALSE(SettingsLanding::isTestRow(Anchor::apiSpeech));
    EXPECT_FALSE(SettingsLanding::isTestRow(Anchor::apiPolishing));
    EXPECT_TRUE(SettingsLanding::isTestRow(Anchor::apiSpeechTest));
    EXPECT_TRUE(SettingsLanding::isTestRow(Anchor::apiPolishingTest));
    EXPECT_TRUE(SettingsLanding::isTestRow(Anchor::imagesTest));
    EXPECT_EQ(rawValue(Anchor::apiPolishingTest), "api-polishing-test");
}

TEST(SettingsNavigationTests, TheLandingALaunchFixtureAsksFor) {
    struct Case {
        std::string name;
        std::set<std::string, std::less<>> flags;
        SettingsLanding::Request request;
        std::optional<SettingsLanding> landing;
    };
    using R = SettingsLanding::Request;
    const std::vector<Case> cases = {
        {"no captureStore",
         {"imageControls"},
         R{.settingsGroup = D::library, .namesAccountState = true, .namesSpeechProvider = true},
         std::nullopt},
        {"a group wins",
         {"captureStore", "imageControls"},
         R{.settingsGroup = D::library, .namesAccountState = true},
         SettingsLanding{D::library, std::nullopt}},
        {"an account state",
         {"captureStore", "imageControls"},
         R{.namesAccountState = true},
         SettingsLanding{D::account, std::nullopt}},
        {"image controls",
         {"captureStore", "imageControls"},
         R{.namesPolishingProvider = true, .namesSpeechProvider = true},
         SettingsLanding{D::polishing, Anchor::imagesTest}},
        {"speech provider with a connection",
         {"captureStore"},
         R{.namesPolishingProvider = true,
           .namesSpeechProvider = true,
           .namesTranscriptionConnection = true},
         SettingsLanding{D::dictation, Anchor::apiSpeechTest}},
        {"speech provider",
         {"captureStore"},
         R{.namesSpeechProvider = true},
         SettingsLanding{D::dictation, Anchor::apiSpeech}},
        {"polishing provider with controls",
         {"captureStore", "APIControls"},
         R{.namesPolishingProvider = true},
         SettingsLanding{D::polishing, Anchor::apiPolishingTest}},
        {"polishing provider",
         {"captureStore"},
         R{.namesPolishingProvider = true},
         SettingsLanding{D::polishing, Anchor::apiPolishing}},
        {"engine not downloaded",
         {"captureStore", "engineNotDownloaded", "rewriteDownloading"},
         R{},
         SettingsLanding{D::dictation, std::nullopt}},
        {"rewrite downloading",
         {"captureStore", "rewriteDownloading"},
         R{},
         SettingsLanding{D::polishing, std::nullopt}},
        {"nothing else", {"captureStore"}, R{}, std::nullopt},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        c.request.contains = [&flags = c.flags](std::string_view flag) {
            return flags.contains(flag);
        };
        EXPECT_EQ(SettingsLanding::requested(c.request), c.landing);
    }
}

class SettingsSummaryTest : public testing::Test, protected ModelFixture {
protected:
    std::string line(D destination, const SettingsViewModel& model) const {
        return summary(destination, model, context);
    }
    SettingsSummaryContext context;
};

TEST_F(SettingsSummaryTest, TheLineUnderEachPage) {
    const auto model = make();
    images->summaryText = "On — ready";
    images->on = true;
    EXPECT_EQ(line(D::dictation, *model), "Nemotron Streaming (NVIDIA) · en-US");
    EXPECT_EQ(line(D::polishing, *model),
              "Basic (on-device) · " + StylePreset::standard().name() + " · Images on — ready");
    EXPECT_EQ(line(D::shortcut, *model),
              RecordingShortcut::defaultShortcut().displayText() + " · Press to start or stop");
    model->setHotkeyTriggerMode(RecordingTriggerMode::hold);
    EXPECT_EQ(line(D::shortcut, *model),
              RecordingShortcut::defaultShortcut().displayText() + " · Hold to talk");
    model->setHotkeyEnabled(false);
    EXPECT_EQ(line(D::shortcut, *model), "Off");
    EXPECT_EQ(line(D::keyboard, *model), "Optional · typing in other apps");
    EXPECT_EQ(line(D::account, *model), "Not signed in");
    context.accountIdentity = "Ada Lovelace";
    EXPECT_EQ(line(D::account, *model), "Ada Lovelace");
}

// "Default" marks the engine a first launch chooses on this machine, whichever it is.
TEST_F(SettingsSummaryTest, TheDefaultBadgeMarksTheEngineThisMachineStartsWith) {
    for (const SpeechEngineKind kind :
         {SpeechEngineKind::appleSpeechAnalyzer, SpeechEngineKind::nemotron}) {
        SettingsViewModel::Inputs in = modelInputs();
        in.defaultEngine = kind;
        const auto model = make(std::move(in));
        for (const ExclusiveChoiceOption& option : model->speechEngineOptions()) {
            EXPECT_EQ(option.badge.has_value(), option.id == rawValue(kind)) << option.id;
        }
    }
}

TEST_F(SettingsSummaryTest, TheLibraryLineNamesTheDefaultFolder) {
    const auto model = make();
    const Folder work{Uuid::random(), "Work", Date(), 0};
    EXPECT_EQ(line(D::library, *model), "Unfiled · Auto-title on");
    model->setDefaultFolderID(work.id);
    EXPECT_EQ(line(D::library, *model), "Unfiled · Auto-title on") << "not among the folders";
    context.folders = {Folder{Uuid::random(), "Home", Date(), 1}, work};
    model->setAutoTitle(false);
    EXPECT_EQ(line(D::library, *model), "Work · Auto-title off");
}

TEST_F(SettingsSummaryTest, ThePrivacyLineSaysWhetherAnythingGoesToAnAPI) {
    struct Case {
        SpeechEngineKind engine;
        PolishingMode mode;
        bool imagesOn;
        bool saveAudio;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {SpeechEngineKind::parakeet, PolishingMode::onDevice, false, true,
         "On-device · Audio saved"},
        {SpeechEngineKind::parakeet, PolishingMode::onDevice, false, false,
         "On-device · Text only"},
        {SpeechEngineKind::online, PolishingMode::onDevice, false, true,
         "Uses your APIs · Audio saved"},
        {SpeechEngineKind::parakeet, PolishingMode::online, false, true,
         "Uses your APIs · Audio saved"},
        {SpeechEngineKind::parakeet, PolishingMode::onDevice, true, false,
         "Uses your APIs · Text only"},
    };
    const auto model = make();
    for (const Case& c : cases) {
        model->setSpeechEngine(c.engine);
        cleanup->modeValue = c.mode;
        images->on = c.imagesOn;
        model->setSaveAudioRecordings(c.saveAudio);
        EXPECT_EQ(line(D::privacy, *model), c.expected);
    }
}

TEST_F(SettingsSummaryTest, TheEngineChoicesFollowTheLocale) {
    const auto model = make();
    model->setTranscriptionLocale("en-GB");
    const auto english = model->speechEngineOptions();
    ASSERT_EQ(english.size(), 5u);
    EXPECT_EQ(english[0], (ExclusiveChoiceOption{"nemotron", "Nemotron Streaming (NVIDIA)",
                                                 subtitle(SpeechEngineKind::nemotron), std::nullopt,
                                                 true, std::nullopt}));
    for (const ExclusiveChoiceOption& option : english) {
        EXPECT_EQ(option.badge, std::nullopt) << option.id << ": no default was given";
    }
    model->setTranscriptionLocale("fr-FR");
    const auto french = model->speechEngineOptions();
    ASSERT_EQ(french.size(), 2u);
    EXPECT_EQ(french[0].id, "appleSpeechAnalyzer");
    EXPECT_EQ(french[0].title, "System speech engine (PocketSphinx)");
    EXPECT_EQ(french[1].id, "online");
    EXPECT_EQ(french[1].badge, std::nullopt);
}

TEST_F(SettingsSummaryTest, ThePolishingModeChoices) {
    EXPECT_EQ(make()->polishingModeOptions(),
              (std::vector<ExclusiveChoiceOption>{
                  {"onDevice", "On-device", "Polish on this device, without an API", "Private",
                   true, std::nullopt},
                  {"online", "API / server", "Use your API key or a local model server",
                   std::nullopt, true, std::nullopt}}));
}

TEST_F(SettingsSummaryTest, TheShortcutSwitchesForwardToTheShortcutSettings) {
    const auto model = make();
    int changes = 0;
    model->globalHotkey().setOnChange([&changes] { ++changes; });
    model->setHotkeyEnabled(false);
    model->setHotkeyTriggerMode(RecordingTriggerMode::hold);
    EXPECT_FALSE(model->globalHotkey().enabled());
    EXPECT_EQ(model->globalHotkey().triggerMode(), RecordingTriggerMode::hold);
    EXPECT_FALSE(store->bool_("orlune.settings.hotkey.enabled", true));
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace orlune
