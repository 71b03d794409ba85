// Pictures of the API speech section for people to look at, each provider in its states (not
// set up, key saved, a key error, testing, the outcomes), light and dark:
// build/<preset>/settings-pane/<scale>x/<appearance>/api-speech-<provider>-<state>.png (run the
// test with QT_SCALE_FACTOR=2 for the doubled pixel ratio). Each is checked to be drawn on the
// appearance's canvas colour.

#include "OrluneUI/Kit/OrluneColors.hpp"
#include "Orlune_Vesk/Settings/TranscriptionConnectionTestRow.hpp"
#include "tests/Orlune_Vesk/Settings/OnlineTranscriptionSectionRig.hpp"
#include "tests/Support/Net/FakeTranscriptionService.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <functional>

namespace orlune::settingspanetest {
namespace {

using testsupport::FakeTranscriptionService;
using testsupport::Reply;

struct Stage {
    SectionRig& rig;
    FakeTranscriptionService& service;
    OnlineTranscriptionProvider provider;
};

// The endpoint a person would type: the loopback service for the OpenAI-compatible API, an
// Azure resource for Azure (which takes https only, so its tests end with the network's own
// answer).
QString endpointOf(const Stage& s) {
    return s.provider == OnlineTranscriptionProvider::azureMAI
               ? QStringLiteral("https://contoso-speech.cognitiveservices.azure.com")
               : QString::fromStdString(s.service.url("/v1"));
}

void saveKey(Stage& s, const QString& key) {
    OnlineTranscriptionSection& section = *s.rig.section;
    s.rig.replace(section.endpointField(), endpointOf(s));
    s.rig.type(section.keyRow()->field(), key);
    s.rig.click(section.keyRow()->saveButton());
    s.rig.click(section.disclosure());
}

// Starts a test and draws the row before any answer is taken in.
void startTest(Stage& s) {
    saveKey(s, QStringLiteral("sk-picture"));
    s.rig.section->testRow()->testButton()->click();
    QApplication::processEvents();
    s.rig.window.executor.runUntilIdle();
    QApplication::processEvents();
}

struct State {
    const char* name;
    std::vector<Reply> replies;
    std::function<void(Stage&)> reach;
};

const std::vector<State>& states() {
    static const std::vector<State> all{
        {"not-set-up", {Reply{}}, [](Stage&) {}},
        {"key-saved", {Reply{}}, [](Stage& s) { saveKey(s, QStringLiteral("sk-picture")); }},
        {"key-error", {Reply{}}, [](Stage& s) { saveKey(s, QStringLiteral("sk with spaces")); }},
        {"testing", {Reply{}}, [](Stage& s) { startTest(s); }},
        {"success",
         {Reply{}},
         [](Stage& s) {
             startTest(s);
             (void)s.rig.waitUntil([&] { return !s.rig.model->isTestingConnection(); });
         }},
        {"failure",
         {Reply{401, R"({"error":{"message":"no"}})"}},
         [](Stage& s) {
             startTest(s);
             (void)s.rig.waitUntil([&] { return !s.rig.model->isTestingConnection(); });
         }},
    };
    return all;
}

void save(const QPixmap& shot, Appearance appearance, const QString& name) {
    const QString folder = QStringLiteral(ORLUNE_BINARY_DIR "/settings-pane/%1x/%2")
                               .arg(shot.devicePixelRatio())
                               .arg(appearance == Appearance::dark ? "dark" : "light");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/" + name + ".png"));
}

TEST(OnlineTranscriptionSectionPictures, EachProviderInItsStatesInBothAppearances) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const OnlineTranscriptionProvider provider :
             {OnlineTranscriptionProvider::azureMAI,
              OnlineTranscriptionProvider::openAICompatible}) {
            for (const State& state : states()) {
                SCOPED_TRACE(state.name);
                FakeTranscriptionService service(state.replies);
                SectionRig rig;
                KitEnvironment::setAppearance(&rig.window.root, appearance);
                QPalette palette = rig.window.root.palette();
                palette.setColor(QPalette::Window, OrluneColors::background.resolve(appearance));
                rig.window.root.setPalette(palette);
                rig.window.root.setAutoFillBackground(true);
                rig.section->providerPicker()->setCurrentIndex(
                    provider == OnlineTranscriptionProvider::azureMAI ? 0 : 1);
                rig.settle();
                Stage setup{rig, service, provider};
                state.reach(setup);
                QApplication::processEvents();
                const int bottom = rig.section->geometry().bottom() + 28;
                const QPixmap shot =
                    rig.window.root.grab(QRect(0, 0, rig.window.root.width(), bottom));
                const QImage image = shot.toImage();
                EXPECT_EQ(image.pixelColor(2, image.height() - 2).rgb(),
                          OrluneColors::background.resolve(appearance).rgb());
                save(shot, appearance,
                     QStringLiteral("api-speech-%1-%2")
                         .arg(QString::fromUtf8(rawValue(provider).data()))
                         .arg(QString::fromUtf8(state.name)));
            }
        }
    }
}

TEST(OnlineTranscriptionSectionPictures, TheDictationPageWithTheSectionInBothAppearances) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        PaneRig rig(withSpeechSection());
        KitEnvironment::setAppearance(&rig.window.root, appearance);
        rig.settle();
        rig.open(SettingsDestination::dictation);
        const QPixmap shot = rig.pane->grab();
        const QImage image = shot.toImage();
        EXPECT_EQ(image.pixelColor(2, image.height() - 2).rgb(),
                  OrluneColors::background.resolve(appearance).rgb());
        save(shot, appearance, QStringLiteral("dictation-online"));
    }
}

} // namespace
} // namespace orlune::settingspanetest
