// Pictures of the tray panel in each state, light and dark, for people to look at:
// build/<preset>/tray-panel/<scale>x/<appearance>/<state>.png and every state side by side in
// <appearance>-sheet.png beside them (run the test with QT_SCALE_FACTOR=2 for the doubled pixel
// ratio). Each picture is checked to be the panel's
// width and drawn in the appearance's canvas colour.

#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "Orlune_Vesk/Tray/MenuBarReshapeSection.hpp"
#include "tests/Orlune_Vesk/Tray/PanelRig.hpp"
#include "tests/Support/Pictures/PictureChecks.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <functional>

namespace orlune::paneltest {
namespace {

struct State {
    const char* name;
    std::function<void(PanelRig&)> reach;
};

void deny(PanelRig& r) {
    r.current = DictationPermission::microphoneDenied;
    spawn(r.rig.executor, r.monitor->refresh(false));
    r.settle();
}

const std::vector<State>& states() {
    static const std::vector<State> all{
        {"ready", [](PanelRig&) {}},
        {"listening", [](PanelRig& r) { r.startTake("Remind me to call the framer on Tuesday"); }},
        {"transcribing",
         [](PanelRig& r) {
             r.rig.scripts.push_back({{S::emit(E::transcribing()), S::holdUntilStop()}});
             test::pressAccessibly(r.panel->recordButton());
             r.settle();
         }},
        {"polishing",
         [](PanelRig& r) {
             r.rig.refiner->delay = Duration::seconds(5);
             r.startTake("remind me to call the framer on tuesday");
             test::pressAccessibly(r.panel->recordButton());
             r.settle();
         }},
        {"result",
         [](PanelRig& r) {
             r.rig.refiner->answer = [](const std::string&) {
                 return RefinedText{"Remind me to call the framer on Tuesday about the oak "
                                    "frame for the print.",
                                    {"disfluency", "numbers"}};
             };
             r.dictate("um remind me to call the framer on tuesday about the oak frame");
         }},
        {"failure",
         [](PanelRig& r) {
             r.rig.scripts.push_back({{S::fail(OrluneError::recordingInterrupted())}});
             test::pressAccessibly(r.panel->recordButton());
             r.settle();
         }},
        {"permission-notice", deny},
        {"reshape-preview",
         [](PanelRig& r) {
             // Drawn as it ends up: without the fade of the new state.
             KitEnvironment::setReduceMotion(&r.window.root, true);
             r.dictate("pick up oak frame, call the framer, book the van");
             MenuBarReshapeSection* section = r.panel->reshapeSection();
             section->previewModel()->start(TextTransform::layout(TextLayout::bullets),
                                            section->text());
             r.settle();
             r.transformer->runs.front()->answer.resolve(TransformResult::text(
                 "\u2022 Pick up the oak frame\n\u2022 Call the framer\n\u2022 Book the van"));
             r.settle();
         }},
    };
    return all;
}

TEST(MenuBarPanelPictures, EveryStateInBothAppearances) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        std::vector<QPixmap> shots;
        QString folder;
        for (const State& state : states()) {
            SCOPED_TRACE(state.name);
            PanelRig r;
            KitEnvironment::setAppearance(&r.window.root, appearance);
            state.reach(r);
            r.settle();
            EXPECT_EQ(testsupport::lines(testsupport::layoutFindings(r.panel)), "");
            r.panel->activateWindow();
            QApplication::setActiveWindow(r.panel->window());
            EXPECT_EQ(testsupport::lines(testsupport::focusFindings(r.panel)), "");
            r.settle();
            const QPixmap shot = r.panel->grab();
            const double ratio = shot.devicePixelRatio();
            EXPECT_EQ(shot.width(), static_cast<int>(std::lround(368 * ratio)));
            const QImage image = shot.toImage();
            // The canvas: the corner is the background colour of the appearance.
            EXPECT_EQ(image.pixelColor(1, 1).rgb(),
                      OrluneColors::background.resolve(appearance).rgb());
            folder = QStringLiteral(ORLUNE_BINARY_DIR "/tray-panel/%1x/%2")
                         .arg(ratio)
                         .arg(appearance == Appearance::dark ? "dark" : "light");
            QDir().mkpath(folder);
            EXPECT_TRUE(shot.save(folder + "/" + state.name + ".png"));
            shots.push_back(shot);
            r.controller->cancel();
            r.settle();
        }
        // The sheet: every state in order, 16 points apart.
        int width = 0;
        int height = 0;
        for (const QPixmap& shot : shots) {
            width += shot.width() + 16;
            height = std::max(height, shot.height());
        }
        QImage sheet(width, height, QImage::Format_RGB32);
        sheet.fill(Qt::gray);
        QPainter painter(&sheet);
        int x = 0;
        for (const QPixmap& shot : shots) {
            painter.drawImage(x, 0, shot.toImage());
            x += shot.width() + 16;
        }
        painter.end();
        EXPECT_TRUE(sheet.save(folder + "-sheet.png"));
    }
}

} // namespace
} // namespace orlune::paneltest
