// Pictures of the detail and re-transcribe sheets, light and dark, for people to look at:
// build/<preset>/history-detail/<scale>x/<appearance>/<state>.png (the area also runs them with
// QT_SCALE_FACTOR=2 for the doubled pixel ratio). Each picture is checked to be the sheet's
// ideal size and drawn on the appearance's background colour.

#include "OrluneFeatures/ReTranscribe/ReTranscribeModel.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "Orlune_Vesk/Panes/History/Detail/DictationDetailSheet.hpp"
#include "Orlune_Vesk/Panes/History/Detail/ReTranscribeSheet.hpp"
#include "tests/Orlune_Vesk/HistoryDetail/DetailRig.hpp"
#include "tests/Support/Pictures/PictureChecks.hpp"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <cmath>
#include <functional>

namespace orlune::detailtest {
namespace {

struct State {
    const char* name;
    QSize ideal;
    // Opens the sheet in its state over the rig's window.
    std::function<std::unique_ptr<QDialog>(DetailRig&)> open;
};

Dictation rewritten(DetailRig& rig) {
    Dictation d = dictation("um so the the meeting is moved to three on friday and uh bring the "
                            "oak frame",
                            std::string("The meeting is moved to three on Friday. Bring the "
                                        "oak frame."),
                            "Friday meeting");
    d.audio = rig.recording();
    return d;
}

const std::vector<State>& states() {
    static const std::vector<State> all{
        {"detail-playback", QSize(560, 560),
         [](DetailRig& rig) -> std::unique_ptr<QDialog> {
             const Dictation d = rewritten(rig);
             rig.library({d});
             return std::make_unique<DictationDetailSheet>(rig.app, d, &rig.window.root);
         }},
        {"detail-plain", QSize(560, 560),
         [](DetailRig& rig) -> std::unique_ptr<QDialog> {
             const Dictation d =
                 dictation("Remind me to water the plants on Sunday.", std::nullopt);
             rig.library({d});
             return std::make_unique<DictationDetailSheet>(rig.app, d, &rig.window.root);
         }},
        {"retranscribe-result", QSize(560, 620),
         [](DetailRig& rig) -> std::unique_ptr<QDialog> {
             const Dictation d = rewritten(rig);
             rig.library({d});
             auto sheet = std::make_unique<ReTranscribeSheet>(rig.app, d, &rig.window.root);
             const std::shared_ptr<ReTranscribeModel> model = sheet->model();
             model->start();
             testsupport::pollUntil(rig.window.executor, [&] { return !model->isRunning(); });
             return sheet;
         }},
        {"retranscribe-missing-audio", QSize(560, 620),
         [](DetailRig& rig) -> std::unique_ptr<QDialog> {
             Dictation d = dictation("book the van for saturday", std::nullopt);
             d.audio = RecordedAudio::fromSeconds(Uuid::random().uuidString() + ".m4a", 3);
             rig.library({d});
             auto sheet = std::make_unique<ReTranscribeSheet>(rig.app, d, &rig.window.root);
             sheet->model()->setEngineIndex(1);
             sheet->model()->start();
             return sheet;
         }},
    };
    return all;
}

TEST(DetailPictures, EverySheetInBothAppearances) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const State& state : states()) {
            SCOPED_TRACE(state.name);
            DetailRig rig;
            KitEnvironment::setAppearance(&rig.window.root, appearance);
            std::unique_ptr<QDialog> sheet = state.open(rig);
            // Drawn as it ends up: without the fades of new states.
            KitEnvironment::setReduceMotion(sheet.get(), true);
            sheet->open();
            rig.settle();
            EXPECT_EQ(testsupport::lines(testsupport::layoutFindings(sheet.get())), "");
            sheet.get()->activateWindow();
            QApplication::setActiveWindow(sheet.get()->window());
            EXPECT_EQ(testsupport::lines(testsupport::focusFindings(sheet.get())), "");
            rig.settle();
            const QPixmap shot = sheet->grab();
            const double ratio = shot.devicePixelRatio();
            EXPECT_EQ(shot.width(), static_cast<int>(std::lround(state.ideal.width() * ratio)));
            EXPECT_EQ(shot.height(), static_cast<int>(std::lround(state.ideal.height() * ratio)));
            EXPECT_EQ(shot.toImage().pixelColor(2, 2).rgb(),
                      OrluneColors::background.resolve(appearance).rgb());
            const QString folder = QStringLiteral(ORLUNE_BINARY_DIR "/history-detail/%1x/%2")
                                       .arg(ratio)
                                       .arg(appearance == Appearance::dark ? "dark" : "light");
            QDir().mkpath(folder);
            EXPECT_TRUE(shot.save(folder + "/" + state.name + ".png"));
        }
    }
}

} // namespace
} // namespace orlune::detailtest
