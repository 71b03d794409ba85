// Pictures of the hot-key HUD in each stage, for people to look at, over a light and a dark
// desktop, with a compositing manager (translucent, with the glow) and without one (the
// window's shape cuts the pieces out of an opaque window): build/<preset>/hot-key-hud/<scale>x/
// <desktop>-<composited|opaque>/<stage>.png, and each set side by side in a sheet beside it
// (run the test with QT_SCALE_FACTOR=2 for the doubled pixel ratio). Each picture is checked to
// show the HUD's dark plate in the pill and the desktop outside the pieces.

#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/KeptRecordingError.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "Orlune_Vesk/HUD/HUDPill.hpp"
#include "Orlune_Vesk/HUD/HUDReshapeOrbit.hpp"
#include "Orlune_Vesk/HUD/HUDRewritePrompt.hpp"
#include "tests/OrluneUI/Content/ContentTestSupport.hpp"
#include "tests/Orlune_Vesk/HUD/HUDRig.hpp"
#include "tests/Support/Pictures/PictureChecks.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <functional>

namespace orlune::hudtest {
namespace {

struct Stage {
    const char* name;
    std::function<void(HUDRig&)> reach;
};

const std::vector<Stage>& stages() {
    static const std::vector<Stage> all{
        {"recording",
         [](HUDRig& r) {
             r.startTake("Remind me to call the framer on Tuesday");
             r.advance(12);
             r.view()->pill()->refresh();
         }},
        {"transcribing",
         [](HUDRig& r) {
             r.rig.scripts.push_back({{S::emit(E::transcribing()), S::holdUntilStop()}});
             r.hotKeys->perform(DictationCommand::start);
             r.settle();
         }},
        {"polishing",
         [](HUDRig& r) {
             r.rig.refiner->delay = Duration::seconds(5);
             r.dictate("remind me to call the framer on tuesday");
         }},
        {"result",
         [](HUDRig& r) {
             r.dictate("Remind me to call the framer on Tuesday about the oak frame.");
             r.advance(0.2);
         }},
        {"failure",
         [](HUDRig& r) {
             r.rig.scripts.push_back({{S::fail(OrluneError::recordingInterrupted())}});
             r.hotKeys->perform(DictationCommand::start);
             r.settle();
         }},
        {"kept-upload",
         [](HUDRig& r) {
             r.rig.engine = TranscriptionEngine::onlineAPI;
             r.rig.scripts.push_back({{S::fail(KeptRecordingError(
                 OnlineTranscriptionError(OnlineTranscriptionError::Kind::network),
                 "/kept/3F2504E0-4F89-41D3-9A0C-0305E82C3301.m4a"))}});
             r.hotKeys->perform(DictationCommand::start);
             r.settle();
         }},
        {"accessibility-notice",
         [](HUDRig& r) {
             r.rig.targets->queue()->trusted = false;
             r.dictate("Remind me to call the framer on Tuesday.");
             r.advance(0.2);
         }},
        {"reshape-orbit",
         [](HUDRig& r) {
             r.dictate("pick up the oak frame, call the framer, book the van");
             r.advance(0.6);
             r.advance(0.6); // the chips have come in
         }},
        {"prompt",
         [](HUDRig& r) {
             r.dictate("pick up the oak frame, call the framer, book the van");
             r.advance(0.6);
             test::pressAccessibly(r.view()->orbit()->chips()[0]);
             r.settle();
             r.view()->prompt()->field()->setText(QStringLiteral("As a short checklist"));
             r.settle();
         }},
        {"reshape-card",
         [](HUDRig& r) {
             KitEnvironment::setReduceMotion(r.host->window(), true);
             r.dictate("pick up the oak frame, call the framer, book the van");
             r.advance(0.6);
             r.view()->interaction()->reshape().start(TextTransform::layout(TextLayout::bullets),
                                                      *r.view()->content().result);
             r.settle();
             r.transformer->runs.front()->answer.resolve(TransformResult::text(
                 "\u2022 Pick up the oak frame\n\u2022 Call the framer\n\u2022 Book the van"));
             r.settle();
         }},
    };
    return all;
}

// A stand-in for the desktop under the HUD: its colour and a few lines of "text".
QImage desktop(const QSize& size, double ratio, bool dark) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(dark ? QColor("#202124") : QColor("#ECEAE4"));
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor("#3A3B3F") : QColor("#C9C6BE"));
    for (int row = 0; row < 14; ++row) {
        p.drawRoundedRect(QRectF(40, 24 + row * 28, 300 + (row * 97) % 320, 10), 5, 5);
    }
    return image;
}

QImage picture(HUDRig& r, bool dark, bool composited, double ratio) {
    LiveHotKeyHUD* view = r.view();
    QImage image = desktop(view->size(), ratio, dark);
    QPainter p(&image);
    if (!composited) {
        // Without a compositor the window is opaque and its shape is the pieces' outlines.
        const QRegion shape = view->contentRegion(false);
        p.setClipRegion(shape);
        p.fillRect(view->rect(), HUDWindow::kOpaqueBase);
    }
    view->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    return image;
}

TEST(HotKeyHUDPictures, EveryStageOverBothDesktopsWithAndWithoutCompositing) {
    for (const bool composited : {true, false}) {
        for (const bool dark : {false, true}) {
            std::vector<QImage> shots;
            QString folder;
            for (const Stage& stage : stages()) {
                SCOPED_TRACE(stage.name);
                HUDRig r(composited);
                // Polishing keeps the words as they were said.
                r.rig.refiner->answer = [](const std::string& text) {
                    return RefinedText{text, {}};
                };
                // The desktop's appearance does not reach the HUD: it is always dark.
                KitEnvironment::setAppearance(r.host->window(),
                                              dark ? Appearance::dark : Appearance::light);
                stage.reach(r);
                // The fade in over, as a person sees it.
                r.advance(LiveHotKeyHUD::kFadeInSeconds + 0.05);
                r.view()->advanceFade();
                ASSERT_NE(r.view(), nullptr);
                // The window never has the keyboard outside the prompt: no focus ring.
                if (r.view()->prompt() == nullptr && QApplication::focusWidget() != nullptr) {
                    QApplication::focusWidget()->clearFocus();
                }
                r.settle();
                // No text cut or outside its piece, and the second line whole (it wraps).
                EXPECT_EQ(testsupport::lines(testsupport::layoutFindings(r.view())), "");
                EXPECT_EQ(r.view()->pill()->secondLine()->text().toStdString(),
                          r.view()->pill()->pill().secondLine);
                const double ratio = r.view()->devicePixelRatioF();
                const QImage shot = picture(r, dark, composited, ratio);
                // The pill's middle is the dark plate; the top corner is the desktop.
                const QRect pill(r.view()->pill()->mapTo(r.view(), QPoint(0, 0)),
                                 r.view()->pill()->size());
                const QColor plate = shot.pixelColor(int((pill.center().x()) * ratio),
                                                     int(pill.bottom() - 6) * ratio);
                EXPECT_LT(plate.lightness(), 90);
                const QColor corner = shot.pixelColor(2, 2);
                EXPECT_EQ(corner.rgb(), (dark ? QColor("#202124") : QColor("#ECEAE4")).rgb());
                folder = QStringLiteral(ORLUNE_BINARY_DIR "/hot-key-hud/%1x/%2-%3")
                             .arg(ratio)
                             .arg(dark ? "dark" : "light")
                             .arg(composited ? "composited" : "opaque");
                QDir().mkpath(folder);
                EXPECT_TRUE(shot.save(folder + "/" + stage.name + ".png"));
                shots.push_back(shot);
            }
            // The sheet: three stages a row.
            const QSize one = shots.front().size();
            const int columns = 3;
            const int rows = int((shots.size() + columns - 1) / columns);
            QImage sheet(one.width() * columns, one.height() * rows, QImage::Format_RGB32);
            sheet.fill(Qt::gray);
            QPainter painter(&sheet);
            for (std::size_t i = 0; i < shots.size(); ++i) {
                painter.drawImage(int(i % columns) * one.width(), int(i / columns) * one.height(),
                                  shots[i]);
            }
            painter.end();
            EXPECT_TRUE(sheet.save(folder + "-sheet.png"));
        }
    }
}

} // namespace
} // namespace orlune::hudtest
