// Creation of the settings model and the write-back of its stored preferences.
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "tests/OrluneFeatures/Fakes/SettingsFakes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace orlune {
namespace {

using namespace settingstest;
using Property = SettingsViewModel::Property;

class SettingsViewModelTest : public testing::Test, protected ModelFixture {};

TEST_F(SettingsViewModelTest, AnEmptyStoreGivesTheDefaultsAndCreationWritesNothing) {
    const auto model = make();
    EXPECT_EQ(model->speechEngine(), SpeechEngineKind::nemotron);
    EXPECT_EQ(model->transcriptionLocale(), "en-US");
    EXPECT_TRUE(model->systemModelCleanup());
    EXPECT_TRUE(model->autoOpenNote());
    EXPECT_TRUE(model->autoTitle());
    EXPECT_EQ(model->libraryLayout(), LibraryLayout::list);
    EXPECT_EQ(model->defaultFolderID(), std::nullopt);
    EXPECT_FALSE(model->hapticFeedback());
    EXPECT_TRUE(model->saveAudioRecordings());
    EXPECT_EQ(model->rewriteModelRepoID(), "mlx-community/Qwen3-1.7B-4bit");
    EXPECT_EQ(model->selectedAudioInputID(), std::nullopt);
    EXPECT_TRUE(model->captureAlerts());
    EXPECT_TRUE(model->hotkeyEnabled());
    EXPECT_EQ(model->hotkeyTriggerMode(), RecordingTriggerMode::toggle);
    EXPECT_EQ(model->globalHotkey().shortcut(), RecordingShortcut::defaultShortcut());
    EXPECT_EQ(model->meteredDownloadPrompt(), std::nullopt);
    EXPECT_EQ(model->rewriteModelStatus(),
              RewriteModelStatus("Qwen3-1.7B · GGUF (4-bit)",
                                 ModelAvailability::Status::notDownloaded()));
    EXPECT_FALSE(model->rewriteModelLoaded());
    EXPECT_EQ(model->localEngineAvailability(),
              SettingsViewModel::defaultAvailabilityProvider(SpeechEngineKind::nemotron));
    EXPECT_EQ(model->supportedLocales(),
              (std::vector<std::string>{"en-US", "en-GB", "es-ES", "fr-FR", "de-DE"}));
    EXPECT_EQ(model->activeStyleName(), StylePreset::standard().name());
    EXPECT_EQ(hapticsSwitch, std::vector<bool>{false}) << "the switch follows the stored value";

    EXPECT_TRUE(store->writes().empty()) << "creating the model wrote to the store";
}

TEST_F(SettingsViewModelTest, StoredValuesAreReadAndUnreadableOnesTakeTheirFallback) {
    const Uuid folder = Uuid::random();
    struct Case {
        std::string name;
        std::function<void(SettingsStore&)> store;
        std::function<void(const SettingsViewModel&)> check;
    };
    const std::vector<Case> cases = {
        {"stored switches",
         [](SettingsStore& s) {
             s.setBool(false, PreferenceKeys::systemModelCleanup);
             s.setBool(false, PreferenceKeys::autoOpenNote);
             s.setBool(false, PreferenceKeys::autoTitle);
             s.setBool(true, PreferenceKeys::haptics);
             s.setBool(false, PreferenceKeys::saveAudio);
             s.setBool(false, PreferenceKeys::captureAlerts);
         },
         [](const SettingsViewModel& m) {
             EXPECT_FALSE(m.systemModelCleanup());
             EXPECT_FALSE(m.autoOpenNote());
             EXPECT_FALSE(m.autoTitle());
             EXPECT_TRUE(m.hapticFeedback());
             EXPECT_FALSE(m.saveAudioRecordings());
             EXPECT_FALSE(m.captureAlerts());
         }},
        {"layouts", [](SettingsStore& s) { s.setString("compact", PreferenceKeys::libraryLayout); },
         [](const SettingsViewModel& m) { EXPECT_EQ(m.libraryLayout(), LibraryLayout::compact); }},
        {"a layout in other capitals",
         [](SettingsStore& s) { s.setString("Grid", PreferenceKeys::libraryLayout); },
         [](const SettingsViewModel& m) { EXPECT_EQ(m.libraryLayout(), LibraryLayout::list); }},
        {"a folder",
         [folder](SettingsStore& s) {
             s.setString(folder.uuidString(), PreferenceKeys::defaultFolderID);
         },
         [folder](const SettingsViewModel& m) { EXPECT_EQ(m.defaultFolderID(), folder); }},
        {"a folder that is not a UUID",
         [](SettingsStore& s) { s.setString("inbox", PreferenceKeys::defaultFolderID); },
         [](const SettingsViewModel& m) { EXPECT_EQ(m.defaultFolderID(), std::nullopt); }},
        {"any locale text", [](SettingsStore& s) { s.setString("pt-BR", PreferenceKeys::locale); },
         [](const SettingsViewModel& m) { EXPECT_EQ(m.transcriptionLocale(), "pt-BR"); }},
        {"a rewrite model of the catalogue",
         [](SettingsStore& s) {
             s.setString("mlx-community/gemma-3-1b-it-4bit", PreferenceKeys::rewriteModel);
         },
         [](const SettingsViewModel& m) {
             EXPECT_EQ(m.rewriteModelRepoID(), "mlx-community/gemma-3-1b-it-4bit");
         }},
        {"a rewrite model outside the catalogue",
         [](SettingsStore& s) {
             s.setString("someone/untrusted-model", PreferenceKeys::rewriteModel);
         },
         [](const SettingsViewModel& m) {
             EXPECT_EQ(m.rewriteModelRepoID(), "mlx-community/Qwen3-1.7B-4bit");
         }},
        {"an input device",
         [](SettingsStore& s) {
             s.setString("alsa_input.usb", PreferenceKeys::audioInputDeviceID);
         },
         [](const SettingsViewModel& m) { EXPECT_EQ(m.selectedAudioInputID(), "alsa_input.usb"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store = std::make_shared<testsupport::RecordingSettingsStore>();
        c.store(*store);
        store->forgetWrites();
        const auto model = make();
        c.check(*model);
        EXPECT_TRUE(store->writes().empty()) << "a fallback is not written back";
    }
    EXPECT_EQ(store->string(PreferenceKeys::audioInputDeviceID), "alsa_input.usb");
}

TEST_F(SettingsViewModelTest, WhenEachPropertyIsWrittenBack) {
    struct Case {
        std::string name;
        std::string_view key;
        Property property;
        // Assigns the value the model already holds, then a different one.
        std::function<void(SettingsViewModel&)> assignSame;
        std::function<void(SettingsViewModel&)> assignOther;
        bool writesEveryAssignment;
    };
    const Uuid folder = Uuid::random();
    const std::vector<Case> cases = {
        {"AI polish", PreferenceKeys::systemModelCleanup, Property::systemModelCleanup,
         [](SettingsViewModel& m) { m.setSystemModelCleanup(true); },
         [](SettingsViewModel& m) { m.setSystemModelCleanup(false); }, false},
        {"auto-open note", PreferenceKeys::autoOpenNote, Property::autoOpenNote,
         [](SettingsViewModel& m) { m.setAutoOpenNote(true); },
         [](SettingsViewModel& m) { m.setAutoOpenNote(false); }, true},
        {"auto-title", PreferenceKeys::autoTitle, Property::autoTitle,
         [](SettingsViewModel& m) { m.setAutoTitle(true); },
         [](SettingsViewModel& m) { m.setAutoTitle(false); }, true},
        {"layout", PreferenceKeys::libraryLayout, Property::libraryLayout,
         [](SettingsViewModel& m) { m.setLibraryLayout(LibraryLayout::list); },
         [](SettingsViewModel& m) { m.setLibraryLayout(LibraryLayout::grid); }, true},
        {"default folder", PreferenceKeys::defaultFolderID, Property::defaultFolderID,
         [](SettingsViewModel& m) { m.setDefaultFolderID(std::nullopt); },
         [folder](SettingsViewModel& m) { m.setDefaultFolderID(folder); }, true},
        {"haptics", PreferenceKeys::haptics, Property::hapticFeedback,
         [](SettingsViewModel& m) { m.setHapticFeedback(false); },
         [](SettingsViewModel& m) { m.setHapticFeedback(true); }, true},
        {"save audio", PreferenceKeys::saveAudio, Property::saveAudioRecordings,
         [](SettingsViewModel& m) { m.setSaveAudioRecordings(true); },
         [](SettingsViewModel& m) { m.setSaveAudioRecordings(false); }, true},
        {"rewrite model", PreferenceKeys::rewriteModel, Property::rewriteModelRepoID,
         [](SettingsViewModel& m) { m.setRewriteModelRepoID("mlx-community/Qwen3-1.7B-4bit"); },
         [](SettingsViewModel& m) { m.setRewriteModelRepoID("mlx-community/Qwen3-0.6B-4bit"); },
         false},
        {"locale", PreferenceKeys::locale, Property::transcriptionLocale,
         [](SettingsViewModel& m) { m.setTranscriptionLocale("en-US"); },
         [](SettingsViewModel& m) { m.setTranscriptionLocale("en-GB"); }, true},
        {"input device", PreferenceKeys::audioInputDeviceID, Property::selectedAudioInputID,
         [](SettingsViewModel& m) { m.setSelectedAudioInputID(std::nullopt); },
         [](SettingsViewModel& m) { m.setSelectedAudioInputID("usb-mic"); }, false},
        {"speech engine", PreferenceKeys::speechEngine, Property::speechEngine,
         [](SettingsViewModel& m) { m.setSpeechEngine(SpeechEngineKind::nemotron); },
         [](SettingsViewModel& m) { m.setSpeechEngine(SpeechEngineKind::parakeet); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store = std::make_shared<testsupport::RecordingSettingsStore>();
        const auto model = make();
        NotificationCounter notified(*model, c.property);
        c.assignSame(*model);
        EXPECT_EQ(store->writesTo(c.key), c.writesEveryAssignment ? 1 : 0);
        EXPECT_EQ(notified.count(), 0) << "an equal value notifies nobody";
        c.assignOther(*model);
        EXPECT_EQ(store->writesTo(c.key), c.writesEveryAssignment ? 2 : 1);
        EXPECT_EQ(notified.count(), 1);
    }
}

TEST_F(SettingsViewModelTest, StoredFormsOfTheWrittenValues) {
    const auto model = make();
    const Uuid folder = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    model->setDefaultFolderID(folder);
    model->setLibraryLayout(LibraryLayout::compact);
    model->setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
    model->setSelectedAudioInputID("alsa_input.pci-0000_00_1f.3.analog-stereo");
    EXPECT_EQ(store->string(PreferenceKeys::defaultFolderID),
              "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(store->string(PreferenceKeys::libraryLayout), "compact");
    EXPECT_EQ(store->string(PreferenceKeys::speechEngine), "appleSpeechAnalyzer");

    model->setDefaultFolderID(std::nullopt);
    model->setSelectedAudioInputID(std::nullopt);
    EXPECT_EQ(store->string(PreferenceKeys::defaultFolderID), std::nullopt)
        << "clearing removes the key";
    EXPECT_EQ(store->string(PreferenceKeys::audioInputDeviceID), std::nullopt);
}

TEST_F(SettingsViewModelTest, CallbacksRunAfterTheirChangeOnly) {
    const auto model = make();
    std::vector<bool> polish;
    std::vector<std::string> models;
    model->setOnSystemModelCleanupChange([&](bool on) { polish.push_back(on); });
    model->setOnRewriteModelChange([&](const std::string& id) {
        models.push_back(id);
        EXPECT_EQ(store->string(PreferenceKeys::rewriteModel), id) << "stored before the call";
    });
    model->setSystemModelCleanup(true);
    model->setRewriteModelRepoID("mlx-community/Qwen3-1.7B-4bit");
    EXPECT_TRUE(polish.empty());
    EXPECT_TRUE(models.empty());
    model->setSystemModelCleanup(false);
    model->setRewriteModelRepoID("mlx-community/Phi-4-mini-instruct-4bit");
    EXPECT_EQ(polish, std::vector<bool>{false});
    EXPECT_EQ(models, std::vector<std::string>{"mlx-community/Phi-4-mini-instruct-4bit"});
}

TEST_F(SettingsViewModelTest, ARewriteModelOutsideTheCatalogueBecomesTheDefaultBeforeAnyDownload) {
    store->setString("mlx-community/Qwen3-0.6B-4bit", PreferenceKeys::rewriteModel);
    const auto model = make();
    std::vector<std::string> models;
    model->setOnRewriteModelChange([&](const std::string& id) { models.push_back(id); });
    model->setRewriteModelRepoID("../../../etc/passwd");
    EXPECT_EQ(model->rewriteModelRepoID(), "mlx-community/Qwen3-1.7B-4bit");
    EXPECT_EQ(models, std::vector<std::string>{"mlx-community/Qwen3-1.7B-4bit"});
    EXPECT_EQ(store->string(PreferenceKeys::rewriteModel), "mlx-community/Qwen3-1.7B-4bit");
    model->setRewriteModelRepoID("another/unknown");
    EXPECT_EQ(models.size(), 1u) << "still the default: no change";
}

TEST_F(SettingsViewModelTest, HapticsFollowEveryAssignmentAtOnce) {
    const auto model = make();
    hapticsSwitch.clear();
    model->setHapticFeedback(true);
    model->setHapticFeedback(true);
    model->setHapticFeedback(false);
    EXPECT_EQ(hapticsSwitch, (std::vector<bool>{true, true, false}));
}

TEST_F(SettingsViewModelTest, CaptureAlertsLiveOnlyInTheStore) {
    const auto model = make();
    NotificationCounter notified(*model, Property::captureAlerts);
    model->setCaptureAlerts(true);
    model->setCaptureAlerts(true);
    EXPECT_EQ(notified.count(), 2) << "every assignment is announced";
    EXPECT_EQ(store->writesTo(PreferenceKeys::captureAlerts), 2);
    store->setBool(false, PreferenceKeys::captureAlerts);
    EXPECT_FALSE(model->captureAlerts()) << "read afresh from the store";
    EXPECT_EQ(notified.count(), 2) << "a change by other code is not announced";
}

TEST_F(SettingsViewModelTest, CallbacksNotifyOnEveryAssignment) {
    const auto model = make();
    NotificationCounter notified(*model, Property::onEngineSelected);
    model->setOnEngineSelected({});
    model->setOnEngineSelected({});
    EXPECT_EQ(notified.count(), 2);
}

TEST_F(SettingsViewModelTest, OneModelPerProcessAndReadOnlyViewsOfIt) {
    static_assert(!std::is_copy_constructible_v<SettingsViewModel>);
    static_assert(!std::is_move_constructible_v<SettingsViewModel>);
    const auto model = make();
    // What the cold note capture takes: the same model, read-only.
    const std::shared_ptr<const SettingsViewModel> view = model;
    int seen = 0;
    const Subscription watching = view->observe(Property::autoTitle, [&] { ++seen; });
    model->setAutoTitle(false);
    EXPECT_FALSE(view->autoTitle());
    EXPECT_EQ(seen, 1);
}

TEST_F(SettingsViewModelTest, RequiredInputsMustBeGiven) {
    auto in = modelInputs();
    in.images = nullptr;
    EXPECT_THROW(make(std::move(in)), std::invalid_argument);
    auto noStore = modelInputs();
    noStore.settings = nullptr;
    EXPECT_THROW(make(std::move(noStore)), std::invalid_argument);
}

} // namespace
} // namespace orlune
