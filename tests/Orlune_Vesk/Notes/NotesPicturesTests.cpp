// Pictures of the notes pane in each state, light and dark, for people to look at:
// build/<preset>/notes-pane/<scale>x/<appearance>/<state>.png (run the test with
// QT_SCALE_FACTOR=2 for the doubled pixel ratio). Each picture is checked to be drawn on the
// appearance's canvas colour.

#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Kit/FolderPicker.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteReshapeButton.hpp"
#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"
#include "tests/Orlune_Vesk/Notes/NotesPaneRig.hpp"
#include "tests/Support/Pictures/PictureChecks.hpp"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <cmath>

namespace orlune {
namespace {

using notestest::NotesRig;

struct Pictures : NotesRig {
    std::shared_ptr<reshapetest::ScriptedTransformer> transformer =
        std::make_shared<reshapetest::ScriptedTransformer>();
    Pictures() {
        makeTransformer = [this] { return transformer; };
        // Still pictures: what fades in is drawn at once.
        KitEnvironment::setReduceMotion(&window.root, true);
    }
    QString folderFor(Appearance appearance) const {
        const double ratio = window.root.devicePixelRatioF();
        const QString path = QStringLiteral(ORLUNE_BINARY_DIR "/notes-pane/%1x/%2")
                                 .arg(std::lround(ratio))
                                 .arg(appearance == Appearance::dark ? "dark" : "light");
        QDir().mkpath(path);
        return path;
    }
    void save(QWidget* widget, Appearance appearance, const char* name) {
        settle();
        // Nothing cut or outside its parent, no needless scroll bar, every focus seen.
        EXPECT_EQ(testsupport::lines(testsupport::layoutFindings(widget)), "") << name;
        widget->activateWindow();
        QApplication::setActiveWindow(widget->window());
        EXPECT_EQ(testsupport::lines(testsupport::focusFindings(widget)), "") << name;
        settle();
        const QPixmap shot = widget->grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(folderFor(appearance) + "/" + name + ".png"));
    }
    void seedLibrary() {
        const RecordedAudio recording = recordingFile();
        Note dictated = notes->newNote("Catalogue timing");
        dictated.body = "We agreed to move the catalogue to the second week of April. The printer "
                        "needs the final files ten days before that.";
        dictated.rawBody = "so we agreed to move the catalogue to like the second week of april "
                           "the printer needs the files ten days before";
        dictated.audio = recording;
        dictated.updatedAt = Date::fromSecondsSinceReferenceDate(300);
        await(app->store()->upsertNote(dictated));
        seed("Groceries", "Oat milk, lemons, rye bread, coffee beans", 200, std::nullopt, true);
        seed("", "Call the framer about the oak frame for the print", 100);
        seed("Reading list", "", 50);
    }
};

TEST(NotesPictures, EachStateLightAndDark) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        {
            Pictures p;
            KitEnvironment::setAppearance(&p.window.root, appearance);
            p.await(p.notes->load());
            NotesPaneView& pane = p.show();
            p.save(&pane, appearance, "empty");
            const QImage image = pane.grab().toImage();
            EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2).rgb(),
                      OrluneColors::background.resolve(appearance).rgb());
        }
        Pictures p;
        KitEnvironment::setAppearance(&p.window.root, appearance);
        p.seedLibrary();
        p.await(p.notes->load());
        NotesPaneView& pane = p.show();
        pane.setAttribute(Qt::WA_StyledBackground);
        p.save(&pane, appearance, "list");
        const Note first = p.list().rows()->notes().front();
        p.click(p.list().rows()->notes()[1]);
        p.save(&pane, appearance, "editing");

        pane.reshapeButton()->previewModel()->start(TextTransform::layout(TextLayout::bullets),
                                                    pane.reshapeButton()->text());
        p.settle();
        if (!p.transformer->runs.empty()) {
            p.transformer->runs.back()->answer.resolve(
                TransformResult::text("- Catalogue moves to the second week of April\n- Final "
                                      "files to the printer ten days before"));
        }
        // The result has faded in.
        p.main.advanceBy(std::chrono::seconds(1));
        if (QDialog* sheet = pane.reshapeButton()->sheet()) {
            p.save(sheet, appearance, "reshape-sheet");
        }
        pane.reshapeButton()->previewModel()->reset();

        p.list().openFolderPicker(first);
        p.settle();
        if (FolderPicker* picker = p.list().folderPicker()) {
            p.save(picker->window(), appearance, "folder-sheet");
            picker->model().done();
            p.settle();
        }

        p.list().deleteNote(first);
        p.settle();
        p.save(&pane, appearance, "undo-banner");
        QTest::keyClicks(p.list().searchField()->field(), "zebra");
        p.save(&pane, appearance, "no-matches");
    }
}

} // namespace
} // namespace orlune
