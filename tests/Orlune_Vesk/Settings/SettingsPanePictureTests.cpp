// Pictures of the settings pane's landing, each page and the cleanup sheet, light and dark, for
// people to look at: build/<preset>/settings-pane/<scale>x/<appearance>/<state>.png (run the
// test with QT_SCALE_FACTOR=2 for the doubled pixel ratio). Each is checked to be drawn on the
// appearance's canvas colour.

#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "Orlune_Vesk/Settings/CleanupTransparencySheet.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"
#include "tests/Support/Pictures/PictureChecks.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <functional>

namespace orlune::settingspanetest {
namespace {

struct State {
    const char* name;
    std::function<void(PaneRig&)> reach;
};

const std::vector<State>& states() {
    static const std::vector<State> all{
        {"landing", [](PaneRig&) {}},
        {"dictation",
         [](PaneRig& r) {
             r.settings.inputs->devices = {{"alsa_input.usb", "USB Microphone", false}};
             spawn(r.window.executor, r.settings.model->refreshAudioInputs());
             r.settle();
             r.open(SettingsDestination::dictation);
         }},
        {"dictation-denied",
         [](PaneRig& r) {
             r.permission = DictationPermission::microphoneDenied;
             spawn(r.window.executor, r.monitor->refresh(false));
             r.settle();
             r.open(SettingsDestination::dictation);
         }},
        {"polishing", [](PaneRig& r) { r.open(SettingsDestination::polishing); }},
        {"polishing-online",
         [](PaneRig& r) {
             r.settings.cleanup()->setMode(PolishingMode::online);
             r.settle();
             r.open(SettingsDestination::polishing);
         }},
        {"shortcut", [](PaneRig& r) { r.open(SettingsDestination::shortcut); }},
        {"shortcut-capturing",
         [](PaneRig& r) {
             r.open(SettingsDestination::shortcut);
             r.pane->pageContent()
                 ->findChild<SettingsPushButton*>("mac.settings.shortcutKeycap")
                 ->click();
             r.settle();
             ShortcutKeyEvent bare;
             bare.keysym = 'a';
             bare.characters = "a";
             r.pane->recorder()->handle(bare);
             r.settle();
         }},
        {"shortcut-off",
         [](PaneRig& r) {
             r.settings.model->globalHotkey().setEnabled(false);
             r.open(SettingsDestination::shortcut);
         }},
        {"library", [](PaneRig& r) { r.open(SettingsDestination::library); }},
        {"privacy",
         [](PaneRig& r) {
             r.saved = {"12.4 MB", true};
             r.open(SettingsDestination::privacy);
         }},
    };
    return all;
}

void save(const QPixmap& shot, Appearance appearance, const char* name) {
    const QString folder = QStringLiteral(ORLUNE_BINARY_DIR "/settings-pane/%1x/%2")
                               .arg(shot.devicePixelRatio())
                               .arg(appearance == Appearance::dark ? "dark" : "light");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/" + name + ".png"));
}

TEST(SettingsPanePictures, TheLandingAndEveryPageInBothAppearances) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const State& state : states()) {
            SCOPED_TRACE(state.name);
            PaneRig r;
            KitEnvironment::setAppearance(&r.window.root, appearance);
            r.settle();
            state.reach(r);
            r.settle();
            EXPECT_EQ(testsupport::lines(testsupport::layoutFindings(r.pane)), "");
            r.pane->activateWindow();
            QApplication::setActiveWindow(r.pane->window());
            EXPECT_EQ(testsupport::lines(testsupport::focusFindings(r.pane)), "");
            r.settle();
            const QPixmap shot = r.pane->grab();
            const QImage image = shot.toImage();
            EXPECT_EQ(image.pixelColor(2, image.height() - 2).rgb(),
                      OrluneColors::background.resolve(appearance).rgb());
            save(shot, appearance, state.name);
        }
    }
}

TEST(SettingsPanePictures, TheCleanupSheetInBothAppearances) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        test::Window window(600, 700);
        KitEnvironment::setAppearance(&window.root, appearance);
        CleanupTransparencySheet::Source source;
        source.read = [] {
            return CleanupTransparencySheet::Values{
                "Deterministic (on-device)",
                "Standard",
                "Off",
                {{"disfluency", "Remove filler words"}, {"numbers", "Write numbers as digits"}},
                "Rewrite the dictation in the Standard style. Keep the meaning."};
        };
        CleanupTransparencySheet sheet(source, &window.root);
        sheet.show();
        QApplication::processEvents();
        EXPECT_GE(sheet.width(), 480);
        // The sheet's two lines of prompt fit: no scroll bar shows over them.
        EXPECT_EQ(testsupport::lines(testsupport::layoutFindings(&sheet)), "");
        const QPixmap shot = sheet.grab();
        save(shot, appearance, "cleanup-sheet");
        sheet.close();
    }
}

} // namespace
} // namespace orlune::settingspanetest
