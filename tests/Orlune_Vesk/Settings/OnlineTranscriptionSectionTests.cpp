// The API speech section over the real online transcription settings: its rows per provider,
// the fields and the stepper writing the settings, the key row keyed by the credential account,
// the key state refreshed while on screen, and its place in the settings pane.

#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/Settings/SettingsText.hpp"
#include "Orlune_Vesk/Settings/TranscriptionConnectionTestRow.hpp"
#include "tests/Orlune_Vesk/Settings/OnlineTranscriptionSectionRig.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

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

} // namespace
} // namespace orlune::settingspanetest
