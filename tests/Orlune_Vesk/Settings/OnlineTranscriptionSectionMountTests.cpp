// The API speech section in the running application's settings pane: placed over the
// workspace's own online transcription settings once the online engine is chosen.

#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "Orlune_Vesk/Settings/OnlineTranscriptionSection.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneView.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace orlune::windowtest {
namespace {

TEST(OnlineTranscriptionSectionMount, TheDictationPageOfTheWindowEditsTheWorkspacesSettings) {
    WindowRig rig;
    MainWindowView& window = rig.open();
    window.selectPane(Pane::settings);
    rig.settle();
    auto* pane = qobject_cast<SettingsPaneView*>(window.paneView());
    ASSERT_NE(pane, nullptr);
    rig.model->settings().setSpeechEngine(SpeechEngineKind::online);
    rig.settle();
    pane->open(SettingsDestination::dictation);
    rig.settle();
    auto* section = pane->pageContent()->findChild<OnlineTranscriptionSection*>("api-speech");
    ASSERT_NE(section, nullptr);
    const auto online = std::dynamic_pointer_cast<OnlineTranscriptionSettings>(
        rig.model->settings().onlineTranscription());
    ASSERT_NE(online, nullptr);

    auto* provider =
        pane->pageContent()->findChild<QComboBox*>("mac.settings.transcriptionProvider");
    ASSERT_NE(provider, nullptr);
    provider->setCurrentIndex(1);
    rig.settle();
    EXPECT_EQ(online->provider(), OnlineTranscriptionProvider::openAICompatible);
    auto* endpoint =
        pane->pageContent()->findChild<QLineEdit*>("mac.settings.transcriptionEndpoint");
    ASSERT_NE(endpoint, nullptr);
    endpoint->setFocus();
    endpoint->selectAll();
    QTest::keyClicks(endpoint, QStringLiteral("https://speech.example.com/v1"));
    rig.settle();
    EXPECT_EQ(online->configuration().endpoint, "https://speech.example.com/v1");
    EXPECT_NE(pane->pageContent()->findChild<QWidget*>("mac.settings.transcriptionAPIKey.save"),
              nullptr);
}

} // namespace
} // namespace orlune::windowtest
