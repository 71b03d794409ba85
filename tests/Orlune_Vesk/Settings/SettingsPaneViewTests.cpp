// The settings pane offscreen over the real settings model and a private settings file: the
// landing, each page's rows under their conditions, and every switch and choice written at once
// and read back by the model of the next start.

#include "Core/Base/RawEnum.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"
#include "OrluneUI/Kit/FolderPicker.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/LayoutSwitcher.hpp"
#include "OrluneUI/Kit/ModelStatusCard.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"
#include "Orlune_Vesk/Settings/ShortcutRecorderRow.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <set>
#include <typeinfo>

namespace orlune::settingspanetest {
namespace {

std::vector<std::string> identifiers(const QList<SettingsDestinationRow*>& rows) {
    std::vector<std::string> out;
    for (const auto* row : rows) {
        out.push_back(row->objectName().toStdString());
    }
    return out;
}

// The rows of a group's card, in order.
std::vector<QWidget*> rowsOf(SettingsGroup* group) {
    std::vector<QWidget*> rows;
    for (QObject* child : group->card()->children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w != nullptr && !w->isHidden()) {
            rows.push_back(w);
        }
    }
    return rows;
}

SettingsGroup* groupLabelled(QWidget* page, const QString& label) {
    for (auto* group : page->findChildren<SettingsGroup*>()) {
        if (group->header()->text() == label.toUpper()) {
            return group;
        }
    }
    return nullptr;
}

// Chooses the option `id` of a single-choice list as a click does.
void choose(ExclusiveChoiceGroup* group, const std::vector<ExclusiveChoiceOption>& options,
            const std::string& id) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].id == id) {
            group->rows()[i]->click();
            return;
        }
    }
    FAIL() << "no option " << id;
}

void pick(QComboBox* picker, const std::string& id) {
    const int index = picker->findData(QString::fromStdString(id));
    ASSERT_GE(index, 0) << id;
    Q_EMIT picker->activated(index);
}

TEST(SettingsPaneLanding, ListsTheDesktopPagesInTwoGroupsWithTheirIdentifiersAndSummaries) {
    PaneRig rig;
    const auto rows = rig.pane->landingContent()->findChildren<SettingsDestinationRow*>();
    EXPECT_EQ(identifiers(rows), (std::vector<std::string>{
                                     "mac.settings.group.dictation", "mac.settings.group.polishing",
                                     "mac.settings.group.shortcut", "mac.settings.group.library",
                                     "mac.settings.group.privacy"}))
        << "no keyboard row, and no account row without an account";
    const auto groups = rig.pane->landingContent()->findChildren<SettingsGroup*>();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->header()->text(), QStringLiteral("DICTATION & WRITING"));
    EXPECT_EQ(groups[1]->header()->text(), QStringLiteral("YOUR DATA"));
    SettingsSummaryContext context;
    for (auto* row : rows) {
        const auto destination =
            *fromRaw<SettingsDestination>(row->objectName().mid(19).toStdString());
        EXPECT_EQ(row->title().toStdString(), title(destination, SettingsPlatform::macOS));
        EXPECT_EQ(row->summary().toStdString(), summary(destination, *rig.settings.model, context));
        EXPECT_EQ(test::spoken(row).name, row->title() + ", " + row->summary());
    }
    EXPECT_EQ(rows[0]->title(), QStringLiteral("Dictation"));
    EXPECT_EQ(rows[4]->title(), QStringLiteral("Privacy & Data"));
}

TEST(SettingsPaneLanding, ARowOpensItsPageAndBackReturnsToTheRowWithTheSummaryFollowingTheModel) {
    PaneRig rig;
    auto* shortcut = rig.find<SettingsDestinationRow>("mac.settings.group.shortcut");
    ASSERT_NE(shortcut, nullptr);
    shortcut->click();
    rig.settle();
    EXPECT_EQ(rig.pane->destination(), SettingsDestination::shortcut);
    EXPECT_EQ(rig.find<KitLabel>("mac.settings.title")->text(), QStringLiteral("Global shortcut"));
    // The switch goes off on the page; the landing's summary says so once back.
    rig.find<SettingsSwitch>("mac.settings.useShortcut")->click();
    rig.settle();
    QTest::keyClick(rig.find<QWidget>("mac.settings.back"), Qt::Key_Escape);
    rig.settle();
    EXPECT_FALSE(rig.pane->destination().has_value());
    auto* row = rig.find<SettingsDestinationRow>("mac.settings.group.shortcut");
    EXPECT_EQ(row->summary(), QStringLiteral("Off"));
    EXPECT_TRUE(row->hasFocus()) << "the keyboard is back on the row it left from";
}

TEST(SettingsPaneLanding, NothingIsRebuiltWhileHiddenAndTheLandingIsCurrentOnceShown) {
    PaneRig rig;
    QWidget* before = rig.pane->landingContent();
    rig.pane->hide();
    rig.settings.model->setAutoTitle(false);
    rig.settle();
    EXPECT_EQ(rig.pane->landingContent(), before);
    rig.pane->show();
    rig.settle();
    EXPECT_NE(rig.pane->landingContent(), before);
    EXPECT_EQ(rig.find<SettingsDestinationRow>("mac.settings.group.library")->summary(),
              QStringLiteral("Unfiled \u00b7 Auto-title off"));
}

TEST(SettingsPaneLanding, AFixtureLandingOpensItsPageAndAKeyboardPageIsEmpty) {
    PaneRig rig(PaneRig::Setup{SettingsLanding{SettingsDestination::keyboard, std::nullopt}});
    EXPECT_EQ(rig.pane->destination(), SettingsDestination::keyboard);
    EXPECT_TRUE(rig.pane->pageContent()->findChildren<SettingsGroup*>().empty());
    EXPECT_EQ(rig.find<KitLabel>("mac.settings.title")->text(), QStringLiteral("Keyboard"));
}

TEST(SettingsPaneDictation, PermissionRowFollowsTheMonitorAndOpensOnlyWhatThisDesktopHas) {
    struct Case {
        DictationPermission permission;
        bool opens;
        QString title;
        std::optional<QString> value;
        bool button;
    };
    const std::vector<Case> cases{
        {DictationPermission::authorized, true, "Sound input", "Available", false},
        {DictationPermission::undetermined, true, "Sound input", "Checking\u2026", false},
        {DictationPermission::microphoneDenied, true, "Sound input", std::nullopt, true},
        {DictationPermission::microphoneDenied, false, "Sound input", std::nullopt, false},
        {DictationPermission::speechDenied, true, "Speech recognition", std::nullopt, true},
    };
    for (const Case& c : cases) {
        PaneRig rig;
        rig.permission = c.permission;
        rig.privacyOpens = c.opens;
        spawn(rig.window.executor, rig.monitor->refresh(false));
        rig.settle();
        rig.open(SettingsDestination::dictation);
        auto* row = rig.find<QWidget>("mac.settings.permissions");
        ASSERT_NE(row, nullptr);
        if (auto* value = qobject_cast<SettingsValueRow*>(row)) {
            EXPECT_EQ(value->label()->title()->text(), c.title);
            EXPECT_EQ(value->value()->text(), c.value.value_or(""));
        } else {
            auto* action = qobject_cast<SettingsActionRow*>(row);
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->label()->title()->text(), c.title);
            EXPECT_EQ(action->button() != nullptr, c.button);
            if (action->button() != nullptr) {
                // Named after what it opens, never a bare "Open Settings".
                EXPECT_EQ(action->button()->title(), QStringLiteral("Open Sound Settings"));
                action->button()->click();
                EXPECT_EQ(rig.privacyOpened, std::vector<DictationPermission>{c.permission});
            }
        }
    }
}

// An engine this computer cannot run is not among the choices; a row under them says why, and
// while a stored choice of one is replaced, says that first.
TEST(SettingsPaneDictation, EnginesThatCannotRunAreNotOfferedAndARowSaysWhy) {
    PaneRig::Setup setup;
    setup.engineUnavailableReason = [](SpeechEngineKind engine) -> std::optional<std::string> {
        if (engine == SpeechEngineKind::moonshine) {
            return std::string("Moonshine needs its speech library.");
        }
        return std::nullopt;
    };
    const QString why = QStringLiteral("Moonshine v2 Medium: Moonshine needs its speech library.");
    struct Case {
        bool stored;
        QString subtitle;
    };
    for (const Case& c :
         {Case{false, why},
          Case{true, QStringLiteral("Moonshine v2 Medium can't run on this computer; System speech "
                                    "engine (PocketSphinx) is used instead.\n") +
                         why}}) {
        if (c.stored) {
            setup.stored = [](SettingsStore& store) {
                store.setString(std::string("moonshine"),
                                std::string(PreferenceKeys::speechEngine));
            };
        }
        PaneRig rig(setup);
        rig.open(SettingsDestination::dictation);
        std::vector<std::string> ids;
        for (const ExclusiveChoiceOption& option : rig.settings.model->speechEngineOptions()) {
            ids.push_back(option.id);
        }
        EXPECT_EQ(ids, (std::vector<std::string>{"nemotron", "parakeet", "appleSpeechAnalyzer",
                                                 "online"}));
        EXPECT_EQ(rig.settings.model->speechEngine(),
                  c.stored ? SpeechEngineKind::appleSpeechAnalyzer : SpeechEngineKind::nemotron);
        auto* row = rig.find<SettingsActionRow>("mac.settings.unofferedEngines");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->label()->title()->text(), QStringLiteral("Not offered on this computer"));
        EXPECT_EQ(row->label()->subtitle()->text(), c.subtitle);
        EXPECT_EQ(row->button(), nullptr);
    }
    // Where every engine runs there is no such row.
    PaneRig all;
    all.open(SettingsDestination::dictation);
    EXPECT_EQ(all.find<SettingsActionRow>("mac.settings.unofferedEngines"), nullptr);
}

TEST(SettingsPaneDictation, MicrophoneRowOnlyWithInputsAndSystemDefaultStoresNoDevice) {
    PaneRig rig;
    rig.open(SettingsDestination::dictation);
    EXPECT_EQ(rig.find<QComboBox>("mac.settings.microphone"), nullptr);
    rig.settings.inputs->devices = {{"alsa_input.usb", "USB Microphone", false},
                                    {"alsa_input.pci", "Built-in", true}};
    spawn(rig.window.executor, rig.settings.model->refreshAudioInputs());
    rig.settle();
    auto* microphone = rig.find<QComboBox>("mac.settings.microphone");
    ASSERT_NE(microphone, nullptr);
    EXPECT_EQ(microphone->currentText(), QStringLiteral("System Default"));
    EXPECT_EQ(microphone->count(), 3);
    pick(microphone, "alsa_input.usb");
    rig.settle();
    EXPECT_EQ(rig.settings.restarted()->selectedAudioInputID(), "alsa_input.usb");
    pick(rig.find<QComboBox>("mac.settings.microphone"), "__system_default__");
    rig.settle();
    EXPECT_EQ(rig.settings.store->string(std::string(PreferenceKeys::audioInputDeviceID)),
              std::nullopt);
}

TEST(SettingsPaneDictation, TheLanguagePickerListsTheIdentifiersAsTheModelHoldsThem) {
    PaneRig rig;
    rig.open(SettingsDestination::dictation);
    auto* language = rig.find<QComboBox>("mac.settings.dictationLanguage");
    ASSERT_NE(language, nullptr);
    std::vector<std::string> shown;
    for (int i = 0; i < language->count(); ++i) {
        shown.push_back(language->itemText(i).toStdString());
    }
    EXPECT_EQ(shown, rig.settings.model->supportedLocales());
    EXPECT_NE(rig.pane->pageContent()->findChild<ModelStatusCard*>("mac.settings.engineStatusCard"),
              nullptr);
}

TEST(SettingsPanePolishing, OnlineModeDropsTheOnDeviceModelButKeepsStyle) {
    PaneRig rig;
    rig.open(SettingsDestination::polishing);
    EXPECT_NE(groupLabelled(rig.pane->pageContent(), "On-device model"), nullptr);
    EXPECT_NE(rig.pane->pageContent()->findChild<ModelStatusCard*>("mac.settings.rewriteModelCard"),
              nullptr);
    choose(rig.find<ExclusiveChoiceGroup>("mac.settings.polishingMode"),
           rig.settings.model->polishingModeOptions(), "online");
    rig.settle();
    EXPECT_EQ(groupLabelled(rig.pane->pageContent(), "On-device model"), nullptr);
    EXPECT_EQ(rig.pane->pageContent()->findChild<ModelStatusCard*>("mac.settings.rewriteModelCard"),
              nullptr);
    EXPECT_NE(groupLabelled(rig.pane->pageContent(), "Style"), nullptr);
    // "How cleanup works" only asks for the sheet.
    rig.find<SettingsPushButton>("mac.settings.cleanupInfo")->click();
    EXPECT_EQ(rig.cleanupInfoOpened, 1);
}

TEST(SettingsPanePolishing, TheStylePickerPassesTheListedPresetAndIgnoresOneRemoved) {
    PaneRig rig;
    std::vector<std::string> selected;
    rig.settings.model->setOnSelectStyle(
        [&](const StylePreset& style) { selected.push_back(style.id()); });
    rig.open(SettingsDestination::polishing);
    auto* picker = rig.find<QComboBox>("mac.settings.defaultStyle");
    ASSERT_NE(picker, nullptr);
    ASSERT_GE(picker->count(), 2);
    const std::string second = picker->itemData(1).toString().toStdString();
    pick(picker, second);
    EXPECT_EQ(selected, std::vector<std::string>{second});
    EXPECT_EQ(picker->currentIndex(), 0) << "the row shows what the model says, once rebuilt";
    // The preset goes from the model's list before the choice arrives.
    auto* stale = rig.find<QComboBox>("mac.settings.defaultStyle");
    const int last = stale->count() - 1;
    const std::string removed = stale->itemData(last).toString().toStdString();
    std::vector<StylePreset> fewer = rig.settings.model->styleOptions();
    fewer.pop_back();
    rig.settings.model->setStyleOptions(fewer);
    Q_EMIT stale->activated(last);
    EXPECT_EQ(selected.size(), 1) << removed;
}

TEST(SettingsPaneShortcut, WithTheShortcutOffThePageHasOnlyTheSwitch) {
    PaneRig rig;
    rig.settings.model->globalHotkey().setEnabled(false);
    rig.open(SettingsDestination::shortcut);
    auto* group = groupLabelled(rig.pane->pageContent(), "Global dictation");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(rowsOf(group).size(), 1);
    EXPECT_EQ(rig.pane->recorder(), nullptr);
    rig.find<SettingsSwitch>("mac.settings.useShortcut")->click();
    rig.settle();
    EXPECT_EQ(rowsOf(groupLabelled(rig.pane->pageContent(), "Global dictation")).size(), 4);
    EXPECT_NE(rig.pane->recorder(), nullptr);
}

TEST(SettingsPaneShortcut, TheAccessibilityRowTurnsToReadyAfterTheConsentedSwitch) {
    PaneRig rig;
    rig.open(SettingsDestination::shortcut);
    auto* request = rig.find<SettingsPushButton>("mac.settings.requestAccessibility");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->title(), QStringLiteral("Turn On Accessibility\u2026"));
    request->click();
    rig.settle();
    EXPECT_EQ(rig.accessibilityRequests, 1);
    auto* ready = rig.find<SettingsValueRow>("mac.settings.autoInsertPermission");
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->value()->text(), QStringLiteral("On"));
}

// On, the desktop's accessibility is every program's: the row says so and offers the way back,
// then shows plainly "On" once it is off.
TEST(SettingsPaneShortcut, TheAccessibilityRowOffersTheWayBackWhileItIsOn) {
    PaneRig rig({.configure = [](SettingsPaneInputs& in) {
        in.accessibilityTrusted = [] { return true; };
    }});
    rig.accessibilityOn = true;
    rig.open(SettingsDestination::shortcut);
    auto* off = rig.find<SettingsPushButton>("mac.settings.turnOffAccessibility");
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->title(), QStringLiteral("Turn Off Accessibility\u2026"));
    auto* row = rig.find<SettingsActionRow>("mac.settings.autoInsertPermission");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->label()->subtitle()->text().contains("every program on this desktop"));
    off->click();
    rig.settle();
    EXPECT_EQ(rig.turnOffRequests, 1);
    EXPECT_EQ(rig.find<SettingsPushButton>("mac.settings.turnOffAccessibility"), nullptr);
    auto* ready = rig.find<SettingsValueRow>("mac.settings.autoInsertPermission");
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->value()->text(), QStringLiteral("On"));
}

TEST(SettingsPaneShortcut, LeavingThePageDuringACaptureEndsItAndGivesTheGrabBack) {
    PaneRig rig;
    rig.open(SettingsDestination::shortcut);
    rig.find<SettingsPushButton>("mac.settings.shortcutKeycap")->click();
    rig.settle();
    ASSERT_NE(rig.pane->recorder(), nullptr);
    EXPECT_TRUE(rig.pane->recorder()->isCapturing());
    EXPECT_EQ(rig.pauses, 1);
    // A change that rebuilds the page keeps the capture.
    rig.settings.model->globalHotkey().setTriggerMode(RecordingTriggerMode::hold);
    rig.settle();
    EXPECT_TRUE(rig.pane->recorder()->isCapturing());
    EXPECT_EQ(rig.find<SettingsPushButton>("mac.settings.shortcutKeycap")->title(),
              QStringLiteral("Type shortcut\u2026"));
    rig.pane->goBack();
    rig.settle();
    EXPECT_EQ(rig.pane->recorder(), nullptr);
    EXPECT_EQ(rig.resumes, 1);
}

TEST(SettingsPanePrivacy, WithoutSavedAudioItSaysNoneAndOffersNoClear) {
    PaneRig rig;
    rig.open(SettingsDestination::privacy);
    EXPECT_EQ(rig.find<SettingsValueRow>("mac.settings.savedAudio")->value()->text(),
              QStringLiteral("None"));
    EXPECT_EQ(rig.find<QWidget>("mac.settings.clearAudio"), nullptr);
    EXPECT_EQ(rig.find<SettingsValueRow>("mac.settings.dataStorage")->value()->text(),
              QStringLiteral("This device only"));
    EXPECT_EQ(rig.find<SettingsValueRow>("mac.settings.processing")->value()->text().toStdString(),
              rig.settings.model->dataFlowSummary());
}

TEST(SettingsPanePrivacy, ClearAsksWithTheExactMessageAndOnlyClearClears) {
    PaneRig rig;
    rig.saved = {"12.4 MB", true};
    rig.open(SettingsDestination::privacy);
    EXPECT_EQ(rig.find<SettingsValueRow>("mac.settings.savedAudio")->value()->text(),
              QStringLiteral("12.4 MB"));
    auto* clear = rig.find<SettingsPushButton>("mac.settings.clearAudio");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isDestructive());
    for (const char* answer :
         {"mac.settings.clearAudioAlert.cancel", "mac.settings.clearAudioAlert.clear"}) {
        rig.find<SettingsPushButton>("mac.settings.clearAudio")->click();
        rig.settle();
        QMessageBox* alert = rig.pane->clearAudioDialog();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Clear saved audio?"));
        EXPECT_EQ(alert->text(),
                  QStringLiteral("This permanently deletes 12.4 MB of saved recordings from this "
                                 "device. Your dictations and notes keep their text \u2014 only "
                                 "the audio is removed."));
        alert->findChild<QPushButton*>(answer)->click();
        rig.settle();
        EXPECT_EQ(rig.pane->clearAudioDialog(), nullptr);
    }
    EXPECT_EQ(rig.clears, 1) << "Cancel cleared nothing, Clear once";
}

TEST(SettingsPaneLibrary, DefaultFolderNamesUnfiledAndThePickerStoresTheChoice) {
    PaneRig rig;
    rig.open(SettingsDestination::library);
    auto* row = qobject_cast<SettingsActionRow*>(
        rig.find<SettingsPushButton>("mac.settings.defaultFolder")->parentWidget());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->label()->subtitle()->text(), QStringLiteral("Unfiled"));
    rig.find<SettingsPushButton>("mac.settings.defaultFolder")->click();
    rig.settle();
    ASSERT_NE(rig.pane->folderPicker(), nullptr);
    rig.pane->folderPicker()->model().choose(std::nullopt);
    rig.settle();
    EXPECT_EQ(rig.pane->folderSheet(), nullptr) << "choosing closes the sheet";
}

// Every switch and choice of the pages, written as it is made and read by the next start.
TEST(SettingsPanePersistence, EveryChoiceIsWrittenAtOnceAndReadBackAfterARestart) {
    struct Case {
        const char* name;
        SettingsDestination page;
        std::function<void(PaneRig&)> act;
        // The value the case changes, as text.
        std::function<std::string(const SettingsViewModel&)> read;
    };
    const auto toggle = [](const char* id) {
        return [id](PaneRig& r) { r.find<SettingsSwitch>(id)->click(); };
    };
    const auto flag = [](bool (SettingsViewModel::*get)() const) {
        return [get](const SettingsViewModel& m) { return std::string((m.*get)() ? "on" : "off"); };
    };
    const std::vector<Case> cases{
        {"speech engine", SettingsDestination::dictation,
         [](PaneRig& r) {
             choose(r.find<ExclusiveChoiceGroup>("mac.settings.speechEngine"),
                    r.settings.model->speechEngineOptions(), "appleSpeechAnalyzer");
         },
         [](const SettingsViewModel& m) { return std::string(rawValue(m.speechEngine())); }},
        {"language", SettingsDestination::dictation,
         [](PaneRig& r) { pick(r.find<QComboBox>("mac.settings.dictationLanguage"), "en-GB"); },
         [](const SettingsViewModel& m) { return m.transcriptionLocale(); }},
        {"polishing mode", SettingsDestination::polishing,
         [](PaneRig& r) {
             choose(r.find<ExclusiveChoiceGroup>("mac.settings.polishingMode"),
                    r.settings.model->polishingModeOptions(), "online");
         },
         [](const SettingsViewModel& m) {
             return std::string(rawValue(m.onlineCleanup()->mode()));
         }},
        {"AI cleanup", SettingsDestination::polishing, toggle("mac.settings.aiCleanup"),
         flag(&SettingsViewModel::systemModelCleanup)},
        {"rewrite model", SettingsDestination::polishing,
         [](PaneRig& r) {
             auto* picker = r.find<QComboBox>("mac.settings.rewriteModelPicker");
             const std::string current = r.settings.model->rewriteModelRepoID();
             for (int i = 0; i < picker->count(); ++i) {
                 const std::string id = picker->itemData(i).toString().toStdString();
                 if (id != current) {
                     pick(picker, id);
                     return;
                 }
             }
         },
         [](const SettingsViewModel& m) { return m.rewriteModelRepoID(); }},
        {"shortcut switch", SettingsDestination::shortcut, toggle("mac.settings.useShortcut"),
         [](const SettingsViewModel& m) {
             return std::string(m.globalHotkey().enabled() ? "on" : "off");
         }},
        {"trigger", SettingsDestination::shortcut,
         [](PaneRig& r) {
             r.find<ExclusiveChoiceGroup>("mac.settings.trigger")->rows()[1]->click();
         },
         [](const SettingsViewModel& m) {
             return std::string(rawValue(m.globalHotkey().triggerMode()));
         }},
        {"auto-title", SettingsDestination::library, toggle("mac.settings.autoTitle"),
         flag(&SettingsViewModel::autoTitle)},
        {"layout", SettingsDestination::library,
         [](PaneRig& r) {
             auto* track = r.pane->pageContent()->findChild<SegmentedTrack*>();
             const auto selected = track->selected().value_or(0);
             track->segments()[(selected + 1) % track->segments().size()]->click();
         },
         [](const SettingsViewModel& m) { return std::string(rawValue(m.libraryLayout())); }},
        {"auto-open note", SettingsDestination::library, toggle("mac.settings.autoOpenNote"),
         flag(&SettingsViewModel::autoOpenNote)},
        {"save audio", SettingsDestination::privacy, toggle("mac.settings.saveAudio"),
         flag(&SettingsViewModel::saveAudioRecordings)},
    };
    for (const Case& c : cases) {
        PaneRig rig;
        const std::string before = c.read(*rig.settings.model);
        rig.open(c.page);
        c.act(rig);
        rig.settle();
        const std::string after = c.read(*rig.settings.model);
        EXPECT_NE(after, before) << c.name << ": the model took the choice";
        EXPECT_EQ(c.read(*rig.settings.restarted()), after) << c.name << ": after a restart";
    }
}

// Every control a page shows can be reached with Tab, has an identifier and is read by name.
TEST(SettingsPaneKeyboard, EveryControlOfEveryPageIsNamedAndReachableByTab) {
    for (const SettingsDestination page :
         {SettingsDestination::dictation, SettingsDestination::polishing,
          SettingsDestination::shortcut, SettingsDestination::library,
          SettingsDestination::privacy}) {
        PaneRig rig;
        rig.saved = {"3 MB", true};
        rig.settings.inputs->devices = {{"alsa_input.usb", "USB Microphone", false}};
        spawn(rig.window.executor, rig.settings.model->refreshAudioInputs());
        rig.settle();
        rig.open(page);
        std::set<QWidget*> controls;
        for (QWidget* w : rig.pane->pageContent()->findChildren<QWidget*>()) {
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0) {
                controls.insert(w);
            }
        }
        ASSERT_FALSE(controls.empty());
        std::set<QWidget*> reached;
        QWidget* start = rig.find<QWidget>("mac.settings.back");
        ASSERT_NE(start, nullptr);
        start->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 200 && reached.size() < controls.size(); ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (focus != nullptr) {
                reached.insert(focus);
            }
            QTest::keyClick(focus != nullptr ? focus : start, Qt::Key_Tab);
        }
        for (QWidget* w : controls) {
            const QString name = w->objectName();
            EXPECT_TRUE(reached.contains(w)) << name.toStdString() << " on " << rawValue(page);
            EXPECT_FALSE(test::spoken(w).name.isEmpty() && w->accessibleName().isEmpty())
                << name.toStdString() << " on " << rawValue(page);
            // The kit's single-choice rows are named by their list.
            if (name.isEmpty()) {
                EXPECT_FALSE(w->parentWidget()->objectName().isEmpty())
                    << typeid(*w).name() << " on " << rawValue(page);
            }
        }
    }
}

TEST(SettingsPaneMeteredDownload, NotNowAndClosingStartNothingAndDownloadNowStarts) {
    for (const bool confirm : {false, true}) {
        PaneRig rig;
        std::vector<SpeechEngineKind> downloads;
        rig.settings.model->setOnDownloadModel(
            [&](SpeechEngineKind engine) { downloads.push_back(engine); });
        rig.settings.network->expensive = true;
        rig.settings.model->setSpeechEngine(SpeechEngineKind::moonshine);
        rig.settle();
        rig.open(SettingsDestination::dictation);
        rig.settings.model->requestModelDownload();
        rig.settle();
        QMessageBox* dialog = rig.pane->meteredDownloadDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->text().toStdString(),
                  rig.settings.model->meteredDownloadPrompt()->message());
        dialog
            ->findChild<QPushButton*>(confirm ? "mac.settings.meteredDownload.confirm"
                                              : "mac.settings.meteredDownload.cancel")
            ->click();
        rig.settle();
        EXPECT_FALSE(rig.settings.model->meteredDownloadPrompt().has_value());
        EXPECT_EQ(downloads.size(), confirm ? 1u : 0u);
    }
}

} // namespace
} // namespace orlune::settingspanetest
