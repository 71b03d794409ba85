// The API speech section over the real online transcription settings: its rows per provider,
// the fields and the stepper writing the settings, the key row keyed by the credential account,
// the key state refreshed while on screen, and its place in the settings pane.

#include "Core/Base/Uuid.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/Settings/SettingsText.hpp"
#include "Orlune_Vesk/Settings/TranscriptionConnectionTestRow.hpp"
#include "tests/Orlune_Vesk/Settings/OnlineTranscriptionSectionRig.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <fstream>
#include <set>
#include <sstream>

namespace orlune::settingspanetest {
namespace {

TEST(OnlineTranscriptionSection, ShowsTheRowsOfEachProviderWithItsPlaceholders) {
    struct Case {
        OnlineTranscriptionProvider provider;
        bool hint;
        QString endpointPlaceholder;
        QString modelPlaceholder;
    };
    const std::vector<Case> cases{
        {OnlineTranscriptionProvider::azureMAI, true,
         QStringLiteral("https://your-resource.cognitiveservices.azure.com"),
         QStringLiteral("MAI-Transcribe-2")},
        {OnlineTranscriptionProvider::openAICompatible, false,
         QStringLiteral("https://api.openai.com/v1"), QStringLiteral("whisper-1")},
    };
    SectionRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.provider)));
        rig.model->setProvider(c.provider);
        rig.settle();
        OnlineTranscriptionSection& s = *rig.section;
        EXPECT_EQ(s.group()->header()->text(), QStringLiteral("API SPEECH"));
        EXPECT_EQ(rig.shownRows().size(), 8u);
        EXPECT_EQ(s.providerPicker()->currentText(), settingsText(displayName(c.provider)));
        EXPECT_FALSE(s.notice()->isHidden());
        EXPECT_EQ(!s.azureHint()->isHidden(), c.hint);
        EXPECT_EQ(s.endpointField()->placeholderText(), c.endpointPlaceholder);
        EXPECT_EQ(s.deploymentField()->placeholderText(), c.modelPlaceholder);
        EXPECT_EQ(!s.apiVersionRow()->isHidden(), c.hint);
        EXPECT_EQ(s.apiVersionRow()->field()->placeholderText(), QStringLiteral("2025-10-15"));
        EXPECT_TRUE(s.errorRow()->isHidden());
        // Exactly one endpoint row.
        EXPECT_EQ(
            s.findChildren<QLineEdit*>(QStringLiteral("mac.settings.transcriptionEndpoint")).size(),
            1);
    }
    EXPECT_EQ(std::string(OnlineTranscriptionSection::kAzureEndpointPlaceholder).size(), 49u);
}

TEST(OnlineTranscriptionSection, TheDictationPagePlacesItWithItsIdentifiers) {
    PaneRig rig(withSpeechSection());
    rig.open(SettingsDestination::dictation);
    for (const char* name :
         {"api-speech", "api-speech-test", "mac.settings.transcriptionProvider",
          "mac.settings.transcriptionEndpoint", "mac.settings.transcriptionDeployment",
          "mac.settings.transcriptionAPIKey", "mac.settings.transcriptionAPIKey.field",
          "mac.settings.transcriptionAPIKey.save", "mac.settings.transcriptionStatus",
          "mac.settings.transcriptionTestConnection"}) {
        SCOPED_TRACE(name);
        QWidget* w = rig.find(QString::fromUtf8(name));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_EQ(rig.find(QStringLiteral("mac.settings.transcriptionCancelTest"))->isVisible(), false);
}

constexpr const char* kSpeechServer = "https://speech.example.com/v1";
constexpr const char* kSpeechAccount =
    "orlune.transcription.openAICompatible.https://speech.example.com";
constexpr const char* kOtherAccount =
    "orlune.transcription.openAICompatible.https://other.example.com";

TEST(OnlineTranscriptionSection, ThePickerAndTheFieldsWriteTheSettingsAndShowTheLoadedProfile) {
    SectionRig rig;
    OnlineTranscriptionSection& s = *rig.section;
    // The first run: Azure, nothing stored, the missing endpoint named in the status.
    EXPECT_EQ(rig.model->provider(), OnlineTranscriptionProvider::azureMAI);
    EXPECT_EQ(s.deploymentField()->text(), QStringLiteral("MAI-Transcribe-2"));
    EXPECT_EQ(s.statusRow()->value()->text(),
              settingsText(*rig.model->configuration().validationMessage()));

    s.providerPicker()->setCurrentIndex(1);
    rig.settle();
    EXPECT_EQ(rig.model->provider(), OnlineTranscriptionProvider::openAICompatible);
    EXPECT_EQ(s.endpointField()->text(), QStringLiteral("https://api.openai.com/v1"));
    EXPECT_EQ(s.deploymentField()->text(), QStringLiteral("whisper-1"));

    rig.replace(s.endpointField(), QString::fromUtf8(kSpeechServer));
    rig.replace(s.deploymentField(), QStringLiteral("gpt-4o-transcribe"));
    EXPECT_EQ(rig.model->endpoint(), kSpeechServer);
    EXPECT_EQ(rig.model->deployment(), "gpt-4o-transcribe");
    EXPECT_EQ(s.statusRow()->value()->text(), QStringLiteral("Add an API key"));

    // Back to Azure and again: each provider's profile as last edited.
    s.providerPicker()->setCurrentIndex(0);
    rig.settle();
    EXPECT_TRUE(s.endpointField()->text().isEmpty());
    rig.type(s.apiVersionRow()->field(), QStringLiteral("-preview"));
    EXPECT_EQ(rig.model->apiVersion(), "2025-10-15-preview");
    s.providerPicker()->setCurrentIndex(1);
    rig.settle();
    EXPECT_EQ(s.endpointField()->text(), QString::fromUtf8(kSpeechServer));
    EXPECT_EQ(s.deploymentField()->text(), QStringLiteral("gpt-4o-transcribe"));
    EXPECT_EQ(s.providerPicker()->currentText(), QStringLiteral("OpenAI-compatible API"));
}

TEST(OnlineTranscriptionSection, TheStepperStaysBetweenFiveAndSixHundredInStepsOfFive) {
    struct Case {
        double start;
        int increases;
        int decreases;
        double expected;
    };
    const std::vector<Case> cases{
        {120, 1, 0, 125}, {120, 0, 1, 115}, {10, 0, 3, 5},    {595, 3, 0, 600},
        {5, 0, 1, 5},     {600, 1, 0, 600}, {123, 1, 0, 128}, {3, 1, 0, 8},
    };
    SectionRig rig;
    OnlineTranscriptionSection& s = *rig.section;
    // Collapsed when first shown; the header opens it.
    EXPECT_TRUE(s.connectionSettings()->isHidden());
    rig.click(s.disclosure());
    EXPECT_FALSE(s.connectionSettings()->isHidden());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        rig.model->setTimeoutSeconds(c.start);
        rig.settle();
        for (int i = 0; i < c.increases; ++i) {
            rig.click(s.timeoutIncrease());
        }
        for (int i = 0; i < c.decreases; ++i) {
            rig.click(s.timeoutDecrease());
        }
        EXPECT_EQ(rig.model->timeoutSeconds(), c.expected);
        EXPECT_EQ(s.timeoutLabel()->text(), OnlineTranscriptionSection::timeoutText(c.expected));
        EXPECT_EQ(s.timeoutDecrease()->isEnabled(), c.expected > 5);
        EXPECT_EQ(s.timeoutIncrease()->isEnabled(), c.expected < 600);
    }
    EXPECT_EQ(OnlineTranscriptionSection::timeoutText(120), QStringLiteral("Timeout: 120 seconds"));
    EXPECT_EQ(OnlineTranscriptionSection::timeoutText(7.5), QStringLiteral("Timeout: 7.5 seconds"));
    // The stored profile follows the stepper.
    EXPECT_EQ(OnlineTranscriptionSettings::storedProfile(OnlineTranscriptionProvider::azureMAI,
                                                         *rig.settings.store)
                  .timeoutSeconds,
              cases.back().expected);
}

TEST(OnlineTranscriptionSection, AKeyTypedForOneAccountIsDroppedWhenTheAccountChanges) {
    SectionRig rig;
    OnlineTranscriptionSection& s = *rig.section;
    rig.model->setProvider(OnlineTranscriptionProvider::openAICompatible);
    rig.model->setEndpoint(kSpeechServer);
    rig.settle();
    SecureFieldRow* row = s.keyRow();
    rig.type(row->field(), QStringLiteral("sk-typed"));
    EXPECT_TRUE(rig.model->hasUnsavedCredential());

    // Another path on the same server: the same account, the same row, the text stays.
    rig.type(s.endpointField(), QStringLiteral("/more"));
    EXPECT_EQ(rig.model->endpoint(), "https://speech.example.com/v1/more");
    EXPECT_EQ(s.keyRow(), row);
    EXPECT_EQ(row->field()->text(), QStringLiteral("sk-typed"));
    EXPECT_TRUE(rig.model->hasUnsavedCredential());

    // Retyping the same server passes through other accounts on the way: the settings drop the
    // unsaved key then, and so does the section, which reads the key state again.
    rig.replace(s.endpointField(), QString::fromUtf8(kSpeechServer));
    EXPECT_NE(s.keyRow(), row);
    EXPECT_TRUE(s.keyRow()->field()->text().isEmpty());
    EXPECT_FALSE(rig.model->hasUnsavedCredential());
    rig.type(s.keyRow()->field(), QStringLiteral("sk-typed"));

    // Another provider and back: a new row, empty.
    s.providerPicker()->setCurrentIndex(0);
    rig.settle();
    s.providerPicker()->setCurrentIndex(1);
    rig.settle();
    ASSERT_NE(s.keyRow(), nullptr);
    EXPECT_TRUE(s.keyRow()->field()->text().isEmpty());
    EXPECT_FALSE(rig.model->hasUnsavedCredential());
    EXPECT_EQ(s.findChildren<SecureFieldRow*>().size(), 1);
    // It stands where the key row belongs: after the model field's row.
    const std::vector<QWidget*> rows = rig.shownRows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[4], s.keyRow());
}

TEST(OnlineTranscriptionSection, SaveActsOnTheAccountShownAndAStoredKeySurvivesSwitching) {
    const auto keys = std::make_shared<RefusingCredentialStore>();
    SectionRig rig(keys);
    OnlineTranscriptionSection& s = *rig.section;
    rig.model->setProvider(OnlineTranscriptionProvider::openAICompatible);
    rig.model->setEndpoint(kSpeechServer);
    rig.settle();
    rig.type(s.keyRow()->field(), QStringLiteral("sk-first"));
    rig.click(s.keyRow()->saveButton());
    EXPECT_EQ(keys->read(kSpeechAccount), "sk-first");
    EXPECT_TRUE(s.keyRow()->field()->text().isEmpty());
    EXPECT_EQ(s.keyRow()->field()->placeholderText(),
              QString::fromUtf8(SecureFieldRow::kConfiguredPlaceholder));
    EXPECT_FALSE(s.keyRow()->clearButton()->isHidden());
    EXPECT_EQ(s.statusRow()->value()->text(),
              QStringLiteral("Configured \u00b7 not connection-tested"));

    // A key typed, then the endpoint moved to another server: until the row is made anew for
    // that server, Save is off, so the key cannot land under either account.
    rig.type(s.keyRow()->field(), QStringLiteral("sk-second"));
    SecureFieldRow* typedInto = s.keyRow();
    s.endpointField()->setFocus();
    s.endpointField()->selectAll();
    QTest::keyClicks(s.endpointField(), QStringLiteral("https://other.example.com/v1"));
    EXPECT_FALSE(typedInto->saveButton()->isEnabled());
    rig.settle();
    EXPECT_NE(s.keyRow(), typedInto);
    rig.type(s.keyRow()->field(), QStringLiteral("sk-other"));
    rig.click(s.keyRow()->saveButton());
    EXPECT_EQ(keys->read(kOtherAccount), "sk-other");
    EXPECT_EQ(keys->read(kSpeechAccount), "sk-first");

    // Back to the first server: its key is still stored and read again.
    rig.replace(s.endpointField(), QString::fromUtf8(kSpeechServer));
    EXPECT_TRUE(rig.model->apiKeyConfigured());

    // Clear removes the key of the account shown.
    rig.click(s.keyRow()->clearButton());
    EXPECT_EQ(keys->read(kSpeechAccount), std::nullopt);
    EXPECT_EQ(keys->read(kOtherAccount), "sk-other");
    EXPECT_FALSE(rig.model->apiKeyConfigured());
    EXPECT_TRUE(s.keyRow()->clearButton()->isHidden());
    EXPECT_EQ(s.keyRow()->field()->placeholderText(),
              QString::fromUtf8(SecureFieldRow::kEmptyPlaceholder));
    EXPECT_EQ(s.statusRow()->value()->text(), QStringLiteral("Add an API key"));
}

TEST(OnlineTranscriptionSection, AKeyErrorStandsAboveTheStatusUntilTheNextEdit) {
    const auto keys = std::make_shared<RefusingCredentialStore>();
    SectionRig rig(keys);
    OnlineTranscriptionSection& s = *rig.section;
    rig.model->setProvider(OnlineTranscriptionProvider::openAICompatible);
    rig.model->setEndpoint(kSpeechServer);
    rig.settle();
    struct Case {
        bool refuses;
        QString key;
        QString error;
    };
    const std::vector<Case> cases{
        {false, QStringLiteral("sk two words"),
         QStringLiteral("Remove whitespace from the transcription API key.")},
        {true, QStringLiteral("sk-locked"),
         QString::fromUtf8(OnlineTranscriptionSettings::keySaveFailedMessage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        keys->refuses = c.refuses;
        rig.type(s.keyRow()->field(), c.key);
        rig.click(s.keyRow()->saveButton());
        // The key stays typed; the error has its row between the connection settings and the
        // status.
        EXPECT_EQ(s.keyRow()->field()->text(), c.key);
        const std::vector<QWidget*> rows = rig.shownRows();
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[6], s.errorRow());
        EXPECT_EQ(rows[7], s.statusRow());
        EXPECT_EQ(s.errorLabel()->text(), c.error);
        EXPECT_EQ(s.errorRow()->accessibleName(), c.error);

        rig.type(s.deploymentField(), QStringLiteral("x"));
        EXPECT_TRUE(s.errorRow()->isHidden());
        EXPECT_EQ(rig.shownRows().size(), 8u);
        s.keyRow()->field()->clear();
        rig.settle();
    }
    EXPECT_EQ(keys->read(kSpeechAccount), std::nullopt);
}

TEST(OnlineTranscriptionSection, AnEndpointWithoutAnAccountCannotSaveAndSaysWhy) {
    SectionRig rig;
    OnlineTranscriptionSection& s = *rig.section;
    rig.model->setProvider(OnlineTranscriptionProvider::openAICompatible);
    rig.settle();
    // Plain http to a host on no local network, and text that is no address.
    for (const QString& endpoint :
         {QStringLiteral("http://192.0.2.1/v1"), QStringLiteral("not an address")}) {
        SCOPED_TRACE(endpoint.toStdString());
        rig.replace(s.endpointField(), endpoint);
        rig.type(s.keyRow()->field(), QStringLiteral("sk-typed"));
        EXPECT_FALSE(s.keyRow()->saveButton()->isEnabled());
        EXPECT_EQ(s.statusRow()->value()->text(),
                  QStringLiteral("Enter a valid transcription API endpoint."));
        EXPECT_FALSE(s.testRow()->testButton()->isEnabled());
        s.keyRow()->field()->clear();
        rig.settle();
    }
}

TEST(OnlineTranscriptionSection, TheKeyStateIsReadWhileShownAndTheUnsavedMarkLeavesWithIt) {
    const auto keys = std::make_shared<RefusingCredentialStore>();
    (void)keys->writeVerified(std::string("sk-stored"), kSpeechAccount);
    SectionRig rig(keys);
    OnlineTranscriptionSection& s = *rig.section;
    rig.model->setProvider(OnlineTranscriptionProvider::openAICompatible);
    rig.model->setEndpoint(kSpeechServer);
    rig.settle();
    // The account changed while shown: the state is read again for the new one.
    EXPECT_TRUE(rig.model->apiKeyConfigured());
    EXPECT_TRUE(s.testRow()->testButton()->isEnabled());
    // Retyping the same server passes through other accounts, which drop the key state: it is
    // read again once the edit is back on the stored one.
    rig.replace(s.endpointField(), QString::fromUtf8(kSpeechServer));
    EXPECT_TRUE(rig.model->apiKeyConfigured());

    rig.type(s.keyRow()->field(), QStringLiteral("sk-new"));
    EXPECT_TRUE(rig.model->hasUnsavedCredential());
    EXPECT_FALSE(s.testRow()->testButton()->isEnabled());
    EXPECT_EQ(s.statusRow()->value()->text(),
              QStringLiteral("Save or discard the entered key before testing"));

    // Off screen the key no longer counts as unsaved; back on screen it does again.
    s.hide();
    rig.settle();
    EXPECT_FALSE(rig.model->hasUnsavedCredential());
    s.show();
    rig.settle();
    EXPECT_TRUE(rig.model->hasUnsavedCredential());

    // Emptying the field gives the test back.
    s.keyRow()->field()->clear();
    rig.settle();
    EXPECT_FALSE(rig.model->hasUnsavedCredential());
    EXPECT_TRUE(s.testRow()->testButton()->isEnabled());
}

TEST(OnlineTranscriptionSection, EveryControlHasANameAndAUniqueIdentifier) {
    SectionRig rig;
    rig.click(rig.section->disclosure());
    std::set<QString> names;
    for (QWidget* w : rig.section->findChildren<QWidget*>()) {
        // The picker's pop-up list is a window of its own, named by the picker.
        if (w->focusPolicy() == Qt::NoFocus || w->isHidden() ||
            w->window() != rig.section->window()) {
            continue;
        }
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_FALSE(w->objectName().isEmpty());
        EXPECT_TRUE(names.insert(w->objectName()).second) << w->objectName().toStdString();
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
}

TEST(OnlineTranscriptionSectionKeyring, SavesAndClearsInTheKeyringUnderTheAccountShown) {
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    const auto keyring = std::make_shared<SecretServiceCredentialStore>(
        "dev.eriverizav.ori.credentials.test." + Uuid::random().uuidString());
    SectionRig rig(keyring);
    OnlineTranscriptionSection& s = *rig.section;
    s.providerPicker()->setCurrentIndex(1);
    rig.settle();
    rig.replace(s.endpointField(), QString::fromUtf8(kSpeechServer));
    rig.type(s.keyRow()->field(), QStringLiteral("sk-keyring-first"));
    rig.click(s.keyRow()->saveButton());
    EXPECT_EQ(keyring->read(kSpeechAccount), "sk-keyring-first");
    EXPECT_EQ(s.statusRow()->value()->text(),
              QStringLiteral("Configured \u00b7 not connection-tested"));
    EXPECT_TRUE(s.keyRow()->field()->text().isEmpty());

    // Another server: its own account, its own key.
    rig.replace(s.endpointField(), QStringLiteral("https://other.example.com/v1"));
    EXPECT_EQ(s.statusRow()->value()->text(), QStringLiteral("Add an API key"));
    rig.type(s.keyRow()->field(), QStringLiteral("sk-keyring-other"));
    rig.click(s.keyRow()->saveButton());
    EXPECT_EQ(keyring->read(kOtherAccount), "sk-keyring-other");
    EXPECT_EQ(keyring->read(kSpeechAccount), "sk-keyring-first");

    // The settings file never holds a key.
    rig.settings.executor.runUntilIdle();
    std::ifstream file(rig.settings.file);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str().find("sk-keyring"), std::string::npos);

    rig.click(s.keyRow()->clearButton());
    EXPECT_EQ(keyring->read(kOtherAccount), std::nullopt);
    EXPECT_EQ(s.statusRow()->value()->text(), QStringLiteral("Add an API key"));
    rig.replace(s.endpointField(), QString::fromUtf8(kSpeechServer));
    EXPECT_TRUE(rig.model->apiKeyConfigured());
    rig.click(s.keyRow()->clearButton());
    EXPECT_EQ(keyring->read(kSpeechAccount), std::nullopt);
}

TEST(OnlineTranscriptionSection, ThePaneMovesTheSameSectionWithItsTypedKeyAcrossRebuilds) {
    PaneRig rig(withSpeechSection());
    rig.open(SettingsDestination::dictation);
    auto* section = rig.find<OnlineTranscriptionSection>(QStringLiteral("api-speech"));
    ASSERT_NE(section, nullptr);
    QTest::mouseClick(section->disclosure(), Qt::LeftButton);
    section->keyRow()->field()->setFocus();
    QTest::keyClicks(section->keyRow()->field(), QStringLiteral("sk-typed"));
    rig.settle();
    const auto model = std::dynamic_pointer_cast<OnlineTranscriptionSettings>(
        rig.settings.model->onlineTranscription());
    EXPECT_TRUE(model->hasUnsavedCredential());

    rig.pane->refreshNow();
    rig.settle();
    EXPECT_EQ(rig.find<OnlineTranscriptionSection>(QStringLiteral("api-speech")), section);
    EXPECT_EQ(section->keyRow()->field()->text(), QStringLiteral("sk-typed"));
    EXPECT_TRUE(section->keyRow()->field()->hasFocus());
    EXPECT_FALSE(section->connectionSettings()->isHidden());
    // Moving between pages is no leaving: the key still counts as unsaved.
    EXPECT_TRUE(model->hasUnsavedCredential());

    // Another engine takes the section away; it leaves with the unsaved mark.
    rig.settings.model->setSpeechEngine(SpeechEngineKind::nemotron);
    rig.settle();
    rig.pane->refreshNow();
    rig.settle();
    EXPECT_EQ(rig.find<OnlineTranscriptionSection>(QStringLiteral("api-speech")), nullptr);
    EXPECT_FALSE(model->hasUnsavedCredential());
}

TEST(OnlineTranscriptionSection, TabGoesThroughTheControlsInTheirOrderOnScreen) {
    SectionRig rig(std::make_shared<RefusingCredentialStore>());
    OnlineTranscriptionSection& s = *rig.section;
    rig.model->setProvider(OnlineTranscriptionProvider::openAICompatible);
    rig.settle();
    // A key row made anew keeps its place in the order too.
    rig.model->setEndpoint(kSpeechServer);
    rig.settle();
    rig.type(s.keyRow()->field(), QStringLiteral("sk-order"));
    rig.click(s.keyRow()->saveButton());
    rig.click(s.disclosure());
    rig.window.root.activateWindow();
    QApplication::setActiveWindow(&rig.window.root);
    s.providerPicker()->setFocus(Qt::TabFocusReason);
    const std::vector<QWidget*> expected{
        // Save is off while the field is empty, so Tab passes it.
        s.endpointField(), s.deploymentField(), s.keyRow()->field(), s.keyRow()->clearButton(),
        s.disclosure(),    s.timeoutDecrease(), s.timeoutIncrease(), s.testRow()->testButton()};
    for (QWidget* next : expected) {
        QWidget* from = QApplication::focusWidget();
        ASSERT_NE(from, nullptr);
        QTest::keyClick(from, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << from->objectName().toStdString() << " -> "
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("nothing"));
    }
}

} // namespace
} // namespace orlune::settingspanetest
