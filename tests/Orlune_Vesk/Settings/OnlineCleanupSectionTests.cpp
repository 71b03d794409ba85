// The API polishing section over the real online polishing settings: its rows per provider,
// the key row kept per credential account, the key state's re-read after a pause (virtual
// time), the stepper, the connection test against loopback chat servers, and its place in the
// pane.

#include "Core/Base/RawEnum.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/Settings/ImportCredentialsRow.hpp"
#include "Orlune_Vesk/Settings/SecureFieldRow.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionSlot.hpp"
#include "Orlune_Vesk/Settings/TestConnectionRow.hpp"
#include "tests/Cleanup/Fakes/ProviderServer.hpp"
#include "tests/Orlune_Vesk/Settings/OnlineCleanupSectionRig.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

namespace orlune::settingspanetest {
namespace {

using Result = PolishingAPIConnectionTest::Result;

// Finds the label at whatever depth it sits in the row. A row without one gives an empty string,
// which then fails the comparison of the names instead of crashing.
QString titleOf(QWidget* row) {
    auto* label = row->findChild<SettingsRowLabel*>();
    return label == nullptr ? QString() : label->title()->text();
}

// What each shown row is, top to bottom.
std::vector<std::string> rowNames(const OnlineCleanupSection& section) {
    std::vector<std::string> names;
    for (QWidget* row : section.shownRows()) {
        // The kinds with a fixed name are recognised by class or by identity with the section's
        // accessors; the rest go by their titles.
        if (qobject_cast<SettingsPickerRow*>(row) != nullptr) {
            names.emplace_back("provider");
        } else if (row == section.notesRow()) {
            names.emplace_back("notes");
        } else if (qobject_cast<ImportCredentialsRow*>(row) != nullptr) {
            names.emplace_back("import");
        } else if (qobject_cast<SecureFieldRow*>(row) != nullptr) {
            // The key row goes by its title because the wording is part of what is checked: "API
            // key" for some providers, "API key (optional)" for others.
            names.push_back(titleOf(row).toStdString());
        } else if (row == section.connectionSettingsRow()) {
            names.emplace_back("connection");
        } else if (row == section.warningRow()) {
            names.emplace_back("warning");
        } else if (row == section.errorRow()) {
            names.emplace_back("error");
        } else if (row == section.statusRow()) {
            names.emplace_back("status");
        } else if (row == section.testRow()) {
            names.emplace_back("test");
        } else {
            // Text rows such as "Endpoint", "Model" and "Deployment" end up here, and so would a
            // new kind of row, under its title.
            names.push_back(titleOf(row).toStdString());
        }
    }
    return names;
}

// The titles of the text rows inside "Connection settings", then "stepper".
std::vector<std::string> connectionNames(const OnlineCleanupSection& section) {
    std::vector<std::string> names;
    // The search goes through the body whether it is open or closed, so callers needn't expand the
    // connection settings first.
    for (auto* row : section.connectionSettingsBody()->findChildren<SettingsTextFieldRow*>()) {
        names.push_back(titleOf(row).toStdString());
    }
    // The stepper is added last wherever it stands in the body, so this list shows that it is
    // there, not its position.
    if (section.timeoutStepper() != nullptr &&
        section.connectionSettingsBody()->isAncestorOf(section.timeoutStepper())) {
        names.emplace_back("stepper");
    }
    return names;
}

// One rig goes through all the cases, so each step also checks that nothing is left over from the
// previous provider's rows.
TEST(OnlineCleanupSection, EachProviderShowsItsRowsInOrderWithOneEndpointRow) {
    struct Case {
        PolishingProvider provider;
        std::vector<std::string> rows;
        std::vector<std::string> inside;
    };
    // With the `hosted` rows the endpoint sits inside the connection settings; with the `server`
    // rows it is a row of its own. `rows` and `inside` of a case together must name it once.
    const std::vector<std::string> hosted{"provider",   "notes",  "Model", "API key",
                                          "connection", "status", "test"};
    const std::vector<std::string> server{"provider",           "notes",      "Endpoint", "Model",
                                          "API key (optional)", "connection", "status",   "test"};
    // Ollama and llama.cpp default to plain http on this computer, which the warning names.
    const std::vector<std::string> localServer{
        "provider",   "notes",   "Endpoint", "Model", "API key (optional)",
        "connection", "warning", "status",   "test"};
    const std::vector<Case> cases{
        {PolishingProvider::azureOpenAI,
         {"provider", "notes", "import", "Endpoint", "Deployment", "API key", "connection",
          "status", "test"},
         {"API version", "stepper"}},
        {PolishingProvider::openAI, hosted, {"Endpoint", "stepper"}},
        {PolishingProvider::gemini, hosted, {"Endpoint", "stepper"}},
        {PolishingProvider::anthropic, hosted, {"Endpoint", "stepper"}},
        {PolishingProvider::openRouter, hosted, {"Endpoint", "stepper"}},
        {PolishingProvider::zAI, hosted, {"Endpoint", "stepper"}},
        {PolishingProvider::qwen,
         {"provider", "notes", "Endpoint", "Model", "API key", "connection", "status", "test"},
         {"stepper"}},
        {PolishingProvider::ollama, localServer, {"stepper"}},
        {PolishingProvider::llamaCPP, localServer, {"stepper"}},
        {PolishingProvider::custom, server, {"stepper"}},
    };
    // A provider added to the enum fails here until it gets a case of its own.
    ASSERT_EQ(cases.size(), allCases<PolishingProvider>().size());
    CleanupSectionRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.provider)));
        rig.model->setProvider(c.provider);
        rig.settle();
        EXPECT_EQ(rowNames(*rig.section), c.rows);
        EXPECT_EQ(connectionNames(*rig.section), c.inside);
        // A search by name also finds hidden and nested fields, so a single hit proves that the
        // endpoint isn't present both as a row and inside the closed connection settings.
        const auto endpoints = rig.section->findChildren<QLineEdit*>("mac.settings.onlineEndpoint");
        ASSERT_EQ(endpoints.size(), 1);
        EXPECT_EQ(endpoints.front()->placeholderText(),
                  QString::fromStdString(rig.model->endpointPlaceholder()));
        EXPECT_EQ(endpoints.front()->text(), QString::fromStdString(rig.model->endpoint()));
        auto* deployment = rig.find<QLineEdit>("mac.settings.onlineDeployment");
        ASSERT_NE(deployment, nullptr);
        EXPECT_EQ(deployment->placeholderText(),
                  QString::fromStdString(rig.model->modelPlaceholder()));
        auto* picker = rig.find<QComboBox>("mac.settings.polishingProvider");
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->currentData().toString().toStdString(), rawValue(c.provider));
        EXPECT_EQ(rig.section->keyRow()->objectName(), "mac.settings.onlineAPIKey");
        EXPECT_EQ(rig.section->testRow()->objectName(), "api-polishing-test");
        const std::optional<std::string> note = rig.model->providerNote();
        // The row holds two labels for each provider: the disclosure and then the provider's note,
        // which is hidden, not removed, when there is none. The count is asserted first because
        // the labels are indexed below.
        auto notes = rig.section->notesRow()->findChildren<KitLabel*>();
        ASSERT_EQ(notes.size(), 2);
        EXPECT_EQ(notes[0]->text().toStdString(), OnlineCleanupSettings::disclosure);
        EXPECT_EQ(!notes[1]->isHidden(), note.has_value());
        if (note) {
            EXPECT_EQ(notes[1]->text().toStdString(), *note);
        }
    }
}

// The expected names are in the picker's order, and the key press below depends on it: one step
// down from Azure OpenAI, where the picker starts, is OpenAI.
TEST(OnlineCleanupSection, ThePickerListsTheTenProvidersAndChoosingOneSwitchesTheModel) {
    CleanupSectionRig rig;
    auto* picker = rig.find<QComboBox>("mac.settings.polishingProvider");
    ASSERT_NE(picker, nullptr);
    const std::vector<QString> names{"Azure OpenAI", "OpenAI", "Gemini", "Anthropic", "OpenRouter",
                                     "Z.ai",         "Qwen",   "Ollama", "llama.cpp", "Custom"};
    ASSERT_EQ(picker->count(), static_cast<int>(names.size()));
    for (int i = 0; i < picker->count(); ++i) {
        EXPECT_EQ(picker->itemText(i), names[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(picker->accessibleName(), "Provider");
    picker->setFocus();
    // On a closed combo box the Down key selects the next entry at once, so this is a choice made
    // without opening the list.
    QTest::keyClick(picker, Qt::Key_Down);
    rig.settle();
    EXPECT_EQ(rig.model->provider(), PolishingProvider::openAI);
    // Looked up again because a change of provider makes the rows anew, and the old pointer may no
    // longer be valid.
    auto* fresh = rig.find<QComboBox>("mac.settings.polishingProvider");
    EXPECT_EQ(fresh->currentData().toString(), "openAI");
    EXPECT_TRUE(fresh->hasFocus()) << "the keyboard stays on the picker";
}

// The section's named controls in the order Tab reaches them, from the provider picker on.
std::vector<std::string> tabOrder(const OnlineCleanupSection& section) {
    std::vector<std::string> names;
    // The walk starts and ends at the picker, so the section must have one.
    QWidget* start = section.findChild<QComboBox*>("mac.settings.polishingProvider");
    QWidget* w = start;
    do {
        // The focus chain runs in a ring through the whole window and includes hidden and disabled
        // widgets. The filter keeps the section's named Tab stops and drops widgets that hand
        // their focus to another. Controls in the closed connection settings are therefore listed
        // as well.
        if (section.isAncestorOf(w) && !w->objectName().isEmpty() &&
            (w->focusPolicy() & Qt::TabFocus) != 0 && w->focusProxy() == nullptr) {
            names.push_back(w->objectName().toStdString());
        }
        w = w->nextInFocusChain();
    } while (w != nullptr && w != start);
    return names;
}

TEST(OnlineCleanupSection, TabGoesThroughTheRowsTopToBottomAfterRebuilds) {
    CleanupSectionRig rig;
    // Switching away and back makes the rows anew, and the new endpoint changes the account of the
    // key row. Qt puts new widgets at the end of the focus chain, so without reordering, the
    // rebuilt controls would come after ones that stand below them.
    rig.model->setProvider(PolishingProvider::openAI);
    rig.settle();
    rig.model->setProvider(PolishingProvider::azureOpenAI);
    rig.model->setEndpoint("https://other.openai.azure.com");
    rig.settle();
    const std::vector<std::string> expected{
        "mac.settings.polishingProvider",    "mac.settings.polishing.importCredentials",
        "mac.settings.onlineEndpoint",       "mac.settings.onlineDeployment",
        "mac.settings.onlineAPIKey.field",   "mac.settings.onlineAPIKey.save",
        "mac.settings.onlineAPIKey.clear",   "mac.settings.polishing.connectionSettings",
        "mac.settings.polishing.apiVersion", "mac.settings.polishing.timeout",
        "mac.settings.polishing.test"};
    EXPECT_EQ(tabOrder(*rig.section), expected);
    // Every control is named for a screen reader.
    for (const std::string& name : expected) {
        auto* control = rig.find(QString::fromStdString(name));
        ASSERT_NE(control, nullptr) << name;
        // Either source of a name will do: one set on the widget, or one the accessibility
        // interface derives, such as a button's text.
        EXPECT_FALSE(
            control->accessibleName().isEmpty() &&
            QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).isEmpty())
            << name;
    }
}

TEST(OnlineCleanupSection, FieldsItMakesLaterAndAfterAnAppearanceChangeTakeTheKitsColours) {
    CleanupSectionRig rig;
    // Looks the widget up on each call, since the rows behind these names are replaced during the
    // test.
    const auto base = [&](const char* identifier) {
        return rig.find<QWidget>(identifier)->palette().color(QPalette::Base);
    };
    const QColor light = OrluneColors::background.resolve(Appearance::light);
    const QColor dark = OrluneColors::background.resolve(Appearance::dark);
    EXPECT_EQ(base("mac.settings.onlineEndpoint"), light);
    EXPECT_EQ(base("mac.settings.onlineAPIKey.field"), light);
    // Set on the window's root, not on the section, so the change has to reach fields that already
    // exist.
    KitEnvironment::setAppearance(&rig.window.root, Appearance::dark);
    rig.settle();
    EXPECT_EQ(base("mac.settings.onlineEndpoint"), dark);
    EXPECT_EQ(base("mac.settings.polishing.timeout"), dark);
    // Rows made anew for another provider and another account.
    rig.model->setProvider(PolishingProvider::custom);
    rig.settle();
    EXPECT_EQ(base("mac.settings.onlineEndpoint"), dark);
    EXPECT_EQ(base("mac.settings.polishingProvider"), dark);
    // No settle() follows: the new host gives another account, and the key row is replaced within
    // this call. The new field must have its colours by then, not after a later pass of the event
    // loop.
    rig.model->setEndpoint("https://other.example.com/v1");
    EXPECT_EQ(base("mac.settings.onlineAPIKey.field"), dark) << "before the next turn too";
}

TEST(OnlineCleanupSection, TheWarningStandsAboveTheErrorAndNeitherLeavesAGap) {
    CleanupSectionRig rig;
    rig.model->setProvider(PolishingProvider::custom);
    // An https endpoint and no failed save: the starting point with neither row, against which the
    // lists below are compared.
    rig.model->setEndpoint("https://gpu.example.com/v1");
    rig.settle();
    const std::vector<std::string> plain{"provider",           "notes",      "Endpoint", "Model",
                                         "API key (optional)", "connection", "status",   "test"};
    EXPECT_EQ(rowNames(*rig.section), plain);

    rig.model->setEndpoint("http://192.168.1.20:8080/v1");
    // Makes the store turn the save down, which is what sets the model's credential error. The
    // save's handle is kept so that its result can be read, and it has to be done before get().
    rig.counting->refuseWrites = true;
    auto save = spawn(rig.window.executor, rig.model->saveAPIKey(std::string("sk-x")));
    rig.settle();
    ASSERT_TRUE(save.done());
    EXPECT_FALSE(save.get());
    ASSERT_TRUE(rig.model->credentialError().has_value());
    EXPECT_EQ(
        rowNames(*rig.section),
        (std::vector<std::string>{"provider", "notes", "Endpoint", "Model", "API key (optional)",
                                  "connection", "warning", "error", "status", "test"}));
    EXPECT_EQ(rig.section->warningLabel()->text().toStdString(),
              OnlineCleanupSettings::insecureConnectionText);
    EXPECT_EQ(rig.section->errorLabel()->text().toStdString(), *rig.model->credentialError());
    // A label reports a height for its width when it wraps, and that is what lets the layout give
    // a long error the lines it needs.
    EXPECT_TRUE(rig.section->errorLabel()->hasHeightForWidth()) << "wraps at full height";
}

TEST(OnlineCleanupSection, TheStepperHoldsFiveToOneHundredTwentyInStepsOfOne) {
    CleanupSectionRig rig;
    rig.model->setProvider(PolishingProvider::openAI);
    rig.settle();
    // The connection settings start closed, and a hidden stepper couldn't take the keyboard focus
    // needed below.
    rig.section->connectionSettingsToggle()->click();
    rig.settle();
    EXPECT_FALSE(rig.section->connectionSettingsBody()->isHidden());
    QSpinBox* stepper = rig.section->timeoutStepper();
    EXPECT_EQ(stepper->minimum(), 5);
    EXPECT_EQ(stepper->maximum(), 120);
    EXPECT_EQ(stepper->singleStep(), 1);

    // Starts one above the lower limit: the first Down goes from 6 to 5, and the second has to
    // leave it at 5. The upper end is tested the same way from 119, where two Ups would give 121
    // without the limit.
    rig.model->setTimeoutSeconds(6);
    rig.settle();
    EXPECT_EQ(rig.section->timeoutLabel()->text(), "Timeout: 6 seconds");
    // The accessible name follows the visible label, so a screen reader hears the value together
    // with its meaning.
    EXPECT_EQ(stepper->accessibleName(), "Timeout: 6 seconds");
    stepper->setFocus();
    QTest::keyClick(stepper, Qt::Key_Down);
    rig.settle();
    EXPECT_EQ(rig.model->timeoutSeconds(), 5);
    QTest::keyClick(stepper, Qt::Key_Down);
    rig.settle();
    EXPECT_EQ(rig.model->timeoutSeconds(), 5) << "never below 5";
    EXPECT_EQ(rig.section->timeoutLabel()->text(), "Timeout: 5 seconds");

    rig.model->setTimeoutSeconds(119);
    rig.settle();
    QTest::keyClick(stepper, Qt::Key_Up);
    QTest::keyClick(stepper, Qt::Key_Up);
    rig.settle();
    EXPECT_EQ(rig.model->timeoutSeconds(), 120) << "never above 120";
    EXPECT_EQ(rig.section->timeoutLabel()->text(), "Timeout: 120 seconds");

    // The disclosure is keyed by provider: another provider shows it collapsed.
    rig.model->setProvider(PolishingProvider::gemini);
    rig.settle();
    EXPECT_TRUE(rig.section->connectionSettingsBody()->isHidden());
    // A field edit elsewhere leaves an open disclosure open.
    rig.section->connectionSettingsToggle()->click();
    // Edits the model and not the open body, so a refresh that rebuilt the disclosure from its
    // default state would close it here.
    rig.model->setDeployment("gemini-2.5-flash");
    rig.settle();
    EXPECT_FALSE(rig.section->connectionSettingsBody()->isHidden());
}

TEST(OnlineCleanupSection, FieldEditsWriteTheModelAndTheModelsChangesReachTheFields) {
    CleanupSectionRig rig;
    rig.model->setProvider(PolishingProvider::custom);
    rig.settle();
    auto* endpoint = rig.find<QLineEdit>("mac.settings.onlineEndpoint");
    auto* deployment = rig.find<QLineEdit>("mac.settings.onlineDeployment");
    endpoint->setFocus();
    // Each character is an edit of its own, so the model goes through half-typed addresses. The
    // field must survive all of them, or the rest of the text would go to a widget that has been
    // replaced; comparing the pointers below checks this.
    QTest::keyClicks(endpoint, "http://127.0.0.1:11434/v1");
    QTest::keyClicks(deployment, "llama3");
    rig.settle();
    EXPECT_EQ(rig.model->endpoint(), "http://127.0.0.1:11434/v1");
    EXPECT_EQ(rig.model->deployment(), "llama3");
    EXPECT_EQ(rig.find<QLineEdit>("mac.settings.onlineEndpoint"), endpoint) << "edited in place";

    // The other direction: a change made in the model shows up in the existing field.
    rig.model->setDeployment("qwen3");
    rig.settle();
    EXPECT_EQ(deployment->text(), "qwen3");
    // Azure's API version, inside the connection settings, with the default as its placeholder.
    rig.model->setProvider(PolishingProvider::azureOpenAI);
    rig.settle();
    auto* version = rig.find<QLineEdit>("mac.settings.polishing.apiVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->placeholderText(), "2025-04-01-preview");
    // Typed characters are inserted at the cursor, so the field is emptied first. No settle() is
    // needed before the check below, since the edit reaches the model at once.
    version->clear();
    QTest::keyClicks(version, "2024-10-21");
    EXPECT_EQ(rig.model->apiVersion(), "2024-10-21");
}

TEST(OnlineCleanupSection, ATypedKeyIsDroppedWhenTheAccountChangesAndSavedUnderTheShownOne) {
    CleanupSectionRig rig;
    rig.model->setProvider(PolishingProvider::custom);
    rig.model->setEndpoint("https://a.example.com/v1");
    rig.settle();
    SecureFieldRow* row = rig.section->keyRow();
    // Typed but not saved, so this text exists in the field alone.
    QTest::keyClicks(row->field(), "sk-typed");

    // Another path on the same origin keeps the row and its text.
    rig.model->setEndpoint("https://a.example.com/v2");
    rig.settle();
    EXPECT_EQ(rig.section->keyRow(), row);
    EXPECT_EQ(row->field()->text(), "sk-typed");

    // Another provider and back: the typed key is gone, a stored key is not affected.
    const std::string accountA = *rig.model->credentialAccount();
    // Stored behind the section's back under the first host's account, to tell a key in the store
    // from one typed into the field.
    rig.counting->seed(accountA, "sk-stored");
    rig.model->setProvider(PolishingProvider::ollama);
    rig.settle();
    rig.model->setProvider(PolishingProvider::custom);
    rig.settle();
    EXPECT_NE(rig.section->keyRow(), row);
    EXPECT_TRUE(rig.section->keyRow()->field()->text().isEmpty());
    // The key state is read again 300 ms after the account changes; until then the model may not
    // know about the stored key.
    rig.pause();
    EXPECT_TRUE(rig.model->apiKeyConfigured());
    EXPECT_EQ(rig.counting->peek(accountA), "sk-stored");

    // An endpoint on another host rebuilds the row before anything else can happen, so a key
    // typed and saved at once goes under the endpoint on screen.
    rig.model->setEndpoint("https://b.example.com/v1");
    const std::string accountB = *rig.model->credentialAccount();
    ASSERT_NE(accountA, accountB);
    SecureFieldRow* rowB = rig.section->keyRow();
    EXPECT_TRUE(rowB->field()->text().isEmpty());
    QTest::keyClicks(rowB->field(), "sk-b");
    rowB->saveButton()->click();
    rig.settle();
    EXPECT_EQ(rig.counting->peek(accountB), "sk-b");
    EXPECT_EQ(rig.counting->peek(accountA), "sk-stored");
    // The section's own record of what it shows must match the model, since saving and clearing
    // act on the shown configuration.
    EXPECT_EQ(rig.section->shownConfiguration(), rig.model->configuration());

    // An endpoint that is no address: nothing can be saved, the row is keyed by the provider.
    rig.model->setEndpoint("not a url");
    rig.settle();
    EXPECT_FALSE(rig.model->credentialAccount().has_value());
    QTest::keyClicks(rig.section->keyRow()->field(), "sk-c");
    // Without an account there is nowhere to store the key, so Save stays disabled although the
    // field has text.
    EXPECT_FALSE(rig.section->keyRow()->saveButton()->isEnabled());
    // Clear acts on the shown (account-less) configuration and stores nothing anywhere.
    rig.model->setEndpoint("https://b.example.com/v1");
    rig.settle();
    rig.pause();
    // The clear button depends on a key being known for the account, hence the pause before this
    // check.
    ASSERT_TRUE(rig.section->keyRow()->clearButton()->isVisible());
    // The second host is on screen again, so "sk-b" is removed and "sk-stored" under the first
    // host's account stays.
    rig.section->keyRow()->clearButton()->click();
    rig.settle();
    EXPECT_EQ(rig.counting->peek(accountB), std::nullopt);
    EXPECT_EQ(rig.counting->peek(accountA), "sk-stored");
}

TEST(OnlineCleanupSection, HostEditsWithinThePauseReadTheKeyringOnceForTheLastEndpoint) {
    CleanupSectionRig rig;
    rig.model->setProvider(PolishingProvider::custom);
    rig.model->setEndpoint("https://a.example.com/v1");
    rig.settle();
    // Well past the 300 ms pause, so the reads of the setup are over before the list is emptied
    // and can't be counted below.
    rig.window.executor.advanceBy(std::chrono::seconds(2));
    rig.settle();
    rig.counting->reads.clear();

    auto* endpoint = rig.find<QLineEdit>("mac.settings.onlineEndpoint");
    for (const char* host :
         {"https://b.example.com/v1", "https://c.example.com/v1", "https://d.example.com/v1"}) {
        // The first character typed replaces the selected text, so the new address isn't appended
        // to the old one.
        endpoint->selectAll();
        QTest::keyClicks(endpoint, host);
        rig.settle();
        rig.window.executor.advanceBy(std::chrono::milliseconds(100));
        rig.settle();
    }
    // The first edit is now 300 ms old. A pause that didn't start again with each edit would have
    // led to a read by this point.
    EXPECT_TRUE(rig.counting->reads.empty());
    // The last pass of the loop has already used 100 ms of the last pause, so this brings it to
    // 299 ms and the single millisecond below to the full 300.
    rig.window.executor.advanceBy(std::chrono::milliseconds(199));
    rig.settle();
    EXPECT_TRUE(rig.counting->reads.empty()) << "still within the pause after the last edit";
    rig.window.executor.advanceBy(std::chrono::milliseconds(1));
    rig.settle();
    ASSERT_FALSE(rig.counting->reads.empty());
    const std::string last = *rig.model->credentialAccount();
    // How many reads one refresh takes is left open; what matters is that none was made for a host
    // that was passed over.
    for (const std::string& read : rig.counting->reads) {
        EXPECT_EQ(read, last);
    }
    const std::size_t reads = rig.counting->reads.size();
    // A path edit keeps the account: no new read.
    endpoint->setText(QString());
    // The endpoint goes through other values while it is typed, but no virtual time passes
    // meanwhile. When the clock moves again the account is the same as before, so there is nothing
    // to read.
    QTest::keyClicks(endpoint, "https://d.example.com/v2");
    rig.settle();
    rig.window.executor.advanceBy(std::chrono::seconds(1));
    rig.settle();
    EXPECT_EQ(rig.counting->reads.size(), reads);

    // Leaving the screen within the pause cancels the re-read; coming back reads again.
    rig.model->setEndpoint("https://e.example.com/v1");
    rig.settle();
    // Hidden with the pause still running. The second that follows would be ample for the read if
    // hiding didn't cancel it.
    rig.section->hide();
    rig.settle();
    rig.window.executor.advanceBy(std::chrono::seconds(1));
    rig.settle();
    EXPECT_EQ(rig.counting->reads.size(), reads);
    rig.section->show();
    rig.settle();
    rig.pause();
    EXPECT_GT(rig.counting->reads.size(), reads);
    EXPECT_EQ(rig.counting->reads.back(), *rig.model->credentialAccount());
}

// --- The connection test against loopback chat servers ----------------------------------------

CleanupSectionRig::Options pointedAt(std::string endpoint,
                                     PrivateHTTPTransport::Configuration transport = {}) {
    CleanupSectionRig::Options options;
    options.transport = std::move(transport);
    // `endpoint` is captured by value because this runs later, in the rig's constructor, when the
    // parameter is gone.
    options.prepare = [endpoint](OnlineCleanupSettings& model) {
        model.setMode(PolishingMode::online);
        model.setProvider(PolishingProvider::custom);
        model.setEndpoint(endpoint);
        model.setDeployment("model");
        // Five seconds, the lowest value the stepper allows. The timeout test below counts on it
        // with its 4999 ms plus 1 ms.
        model.setTimeoutSeconds(5);
    };
    return options;
}

TEST(OnlineCleanupSectionConnection, ShowsSuccessAndTheProvidersRefusal) {
    // The answers are given in order, 200 to the first click and 401 to the second. The server is
    // declared before the rig, so the rig with its transport is destroyed first.
    testsupport::ProviderServer provider(
        {{200, chatAnswer("Connection OK.")}, {401, R"({"error":{"message":"bad key"}})"}});
    CleanupSectionRig rig(pointedAt(provider.url("/v1")));
    TestConnectionRow* row = rig.section->testRow();
    EXPECT_TRUE(row->outcomeLine()->isHidden());
    row->testButton()->click();
    rig.settle();
    // The loopback answer may already be in by now; while it is not, a second test is refused.
    EXPECT_TRUE(!rig.model->isTestingConnection() || !row->testButton()->isEnabled())
        << "one test at a time";
    // The answer comes from the network thread in real time, so a single settle() may be too
    // early. Waiting this way doesn't advance the virtual clock, so the 5-second timeout can't
    // fire meanwhile.
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.model->isTestingConnection(); }));
    EXPECT_EQ(rig.model->connectionResult(), Result::success());
    EXPECT_FALSE(row->outcomeLine()->isHidden());
    EXPECT_EQ(row->outcome()->text(), "Connected");
    EXPECT_TRUE(row->testButton()->isEnabled());

    row->testButton()->click();
    rig.settle();
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.model->isTestingConnection(); }));
    EXPECT_EQ(row->outcome()->text(),
              "Authentication failed. Check the API key and endpoint. (HTTP 401)");
    // One request per click: the refusal with 401 isn't tried again.
    EXPECT_EQ(provider.received().size(), 2u);
}

TEST(OnlineCleanupSectionConnection, TimesOutAtTheConfigurationsTimeOutInVirtualTime) {
    HeldChatServer held;
    CleanupSectionRig rig(pointedAt(held.url("/v1")));
    TestConnectionRow* row = rig.section->testRow();
    row->testButton()->click();
    // Waits until the request has reached the server, so that the timeout ends a test that is
    // really under way. The virtual clock stands still during the wait, which leaves the full 5000
    // ms to count down below.
    ASSERT_TRUE(rig.pumpUntil([&] { return held.arrived() == 1; }));
    EXPECT_TRUE(rig.model->isTestingConnection());
    EXPECT_FALSE(row->testButton()->isEnabled()) << "one test at a time";
    EXPECT_TRUE(row->outcomeLine()->isHidden()) << "testing hides the last outcome";
    rig.window.executor.advanceBy(std::chrono::milliseconds(4999));
    rig.settle();
    EXPECT_TRUE(rig.model->isTestingConnection());
    // Completes the 5000 ms: the test was still running at 4999 and has to be over now, though the
    // server hasn't answered.
    rig.window.executor.advanceBy(std::chrono::milliseconds(1));
    rig.settle();
    EXPECT_FALSE(rig.model->isTestingConnection());
    EXPECT_EQ(row->outcome()->text(), "The connection test timed out. Check the server and model.");
    // Lets the waiting handler finish before the rig is torn down. The server's destructor would
    // release it too, but it runs after the rig's because the server was declared first.
    held.release();
}

TEST(OnlineCleanupSectionConnection, PlainHTTPToAPeerOutsideThePrivateRangesIsRefused) {
    testsupport::ProviderServer provider({{200, chatAnswer("Connection OK.")}});
    // Every test peer is on this machine; this transport treats 127.0.0.1 as a public address,
    // as a host name that resolves outside the private ranges would be.
    PrivateHTTPTransport::Configuration remote;
    // Says no to each address it is asked about, the loopback one included.
    remote.allowsPlainHTTPKeyTo = [](std::string_view) { return false; };
    CleanupSectionRig rig(pointedAt(provider.url("/v1"), remote));
    // The parent widget is what gets hidden or shown for the warning, so it is asked here and not
    // the row itself.
    EXPECT_FALSE(rig.section->warningRow()->parentWidget()->isHidden());
    rig.section->testRow()->testButton()->click();
    rig.settle();
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.model->isTestingConnection(); }));
    EXPECT_EQ(rig.section->testRow()->outcome()->text(),
              "This connection uses unencrypted HTTP. Use it only on a trusted local network.");
    // The refusal comes before the request reaches the server; an answer that was received and
    // then discarded would show up in this list.
    EXPECT_TRUE(provider.received().empty());
}

// --- In the pane ------------------------------------------------------------------------------

TEST(OnlineCleanupSectionInPane, ThePolishingPagePlacesItWhileOnlineAndKeepsItAcrossRebuilds) {
    PaneRig rig(
        {.landing = SettingsLanding{SettingsDestination::polishing,
                                    SettingsLanding::Anchor::apiPolishingTest},
         .configure = [](SettingsPaneInputs& in) {
             // The pane's model hands out a more general type, while the section needs the
             // concrete settings. The factory below captures the shared pointer and so keeps them
             // alive for each section it makes.
             auto cleanup =
                 std::dynamic_pointer_cast<OnlineCleanupSettings>(in.model->onlineCleanup());
             // The page has the section only while polishing is online, so the mode is set here,
             // before the rig is settled and the section is looked up.
             cleanup->setMode(PolishingMode::online);
             in.sections.onlinePolishing = SettingsSectionSlot::input(
                 [cleanup](QWidget* parent) { return new OnlineCleanupSection(cleanup, parent); });
         }});
    rig.settle();
    auto* section = rig.find<OnlineCleanupSection>("api-polishing");
    ASSERT_NE(section, nullptr);
    auto* test = rig.find<TestConnectionRow>("api-polishing-test");
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(section->isAncestorOf(test));
    EXPECT_TRUE(test->isVisible());

    // The unsaved text and the focus live in the widgets and nowhere in the model. They would be
    // lost if the page made a new section instead of keeping this one.
    QTest::keyClicks(section->keyRow()->field(), "sk-unsaved");
    section->keyRow()->field()->setFocus();
    // Flips a setting other than the section's own, so that the page has a reason to rebuild;
    // refreshNow() then makes sure that the rebuild has happened before the checks.
    rig.settings.model->setSystemModelCleanup(!rig.settings.model->systemModelCleanup());
    rig.settle();
    rig.pane->refreshNow();
    rig.settle();
    EXPECT_EQ(rig.find<OnlineCleanupSection>("api-polishing"), section);
    EXPECT_EQ(section->keyRow()->field()->text(), "sk-unsaved");
    EXPECT_TRUE(section->keyRow()->field()->hasFocus()) << "the keyboard stays in the field";

    // On device: the section goes with the page's rebuild.
    rig.settings.cleanup()->setMode(PolishingMode::onDevice);
    rig.settle();
    rig.pane->refreshNow();
    rig.settle();
    // Looked up by name because `section` may point to a deleted widget by now and must not be
    // used after the rebuild.
    EXPECT_EQ(rig.find<OnlineCleanupSection>("api-polishing"), nullptr);
}

} // namespace
} // namespace orlune::settingspanetest
