// The window's new-dictation action over a real quick-dictation controller (scripted takes,
// virtual time): the recording card in a sheet, the saved text kept there with Copy, a take of
// the shared controller that already runs never discarded for a new one, and closing the sheet
// discarding only its own take while it still runs.

#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "Orlune_Vesk/HUD/HUDCapsuleButton.hpp"
#include "Orlune_Vesk/HUD/HUDIconButton.hpp"
#include "Orlune_Vesk/MainWindow/RecordingSheet.hpp"
#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"
#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace orlune::windowtest {
namespace {

struct DictationRig {
    quicktest::QuickRig quick;
    std::shared_ptr<QuickDictationController> controller = quick.makeController();
    WindowRig rig;

    DictationRig() {
        rig.window = std::make_unique<MainWindowView>(MainWindowView::Inputs{
            .model = rig.model,
            .controller = controller,
            .permissions = rig.monitor,
            .privacySettings = PrivacySettings::none(),
            .executor = &rig.main,
        });
        rig.window->show();
        settle();
    }
    ~DictationRig() {
        controller->cancel();
        settle();
        rig.window.reset();
        settle();
    }
    void settle() {
        quick.settle();
        rig.settle();
        quick.settle();
    }
    bool running() const { return controller->driver().isRunning(); }
    RecordingSheet* sheet() const { return rig.window->recordingSheet(); }
    // The question open now (an answered one may wait for its deletion).
    QMessageBox* question() const {
        for (QMessageBox* box :
             rig.window->findChildren<QMessageBox*>("recording.runningQuestion")) {
            if (box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }
};

// The sheet as a person sees it, in both appearances, for looking at.
void savePictures(RecordingSheet* sheet, const char* name) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        KitEnvironment::setAppearance(sheet, appearance);
        QApplication::processEvents();
        const QPixmap shot = sheet->grab();
        const QString folder = QStringLiteral(ORLUNE_MAIN_WINDOW_PICTURES "/%1x/%2")
                                   .arg(shot.devicePixelRatio())
                                   .arg(appearance == Appearance::dark ? "dark" : "light");
        QDir().mkpath(folder);
        EXPECT_TRUE(shot.save(folder + "/" + name + ".png"));
    }
}

TEST(NewDictation, TheSheetShowsTheCardAndKeepsTheSavedTextUntilCopied) {
    DictationRig r;
    r.quick.script("call the framer");
    // The History header's "New" is the window's action.
    auto* header = r.rig.window->paneView()->findChild<ContentHeader*>();
    ASSERT_NE(header, nullptr);
    test::pressAccessibly(header->actionButton());
    r.settle();
    RecordingSheet* sheet = r.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(r.running());
    ASSERT_NE(sheet->card(), nullptr);
    EXPECT_EQ(sheet->card()->finishButton()->title(), QStringLiteral("Finish"));
    EXPECT_FALSE(sheet->result()->isVisibleTo(sheet));
    savePictures(sheet, "recording-sheet-listening");

    test::pressAccessibly(sheet->card()->finishButton());
    r.settle();
    ASSERT_FALSE(r.running());
    ASSERT_EQ(r.sheet(), sheet) << "a finished take stays in the sheet";
    ASSERT_TRUE(r.controller->lastResult());
    const QString text = QString::fromStdString(*r.controller->lastResult());
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(sheet->result()->text(), text);
    EXPECT_TRUE(sheet->result()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->card()->statusLine()->text(), text);
    // The card's button now only closes, so the result is not lost by pressing it again.
    EXPECT_EQ(sheet->card()->finishButton()->title(), QStringLiteral("Done"));
    savePictures(sheet, "recording-sheet-result");

    QApplication::clipboard()->clear();
    test::pressAccessibly(sheet->copyButton());
    r.settle();
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    EXPECT_EQ(r.sheet(), nullptr);
    // The saved take is not undone by closing.
    EXPECT_EQ(r.controller->lastResult(), std::optional<std::string>(text.toStdString()));
}

TEST(NewDictation, ARunningTakeOfTheSharedControllerIsNeverDiscardedForANewOne) {
    DictationRig r;
    // The tray's or the shortcut's take runs on the same controller.
    r.quick.script("call the framer");
    ASSERT_TRUE(r.controller->start(true));
    r.settle();
    const std::shared_ptr<DictationSession> running = r.controller->session();
    ASSERT_TRUE(r.running());

    r.rig.window->newDictation();
    r.settle();
    EXPECT_EQ(r.sheet(), nullptr);
    QMessageBox* question = r.question();
    ASSERT_NE(question, nullptr) << "the user is asked";
    EXPECT_EQ(r.controller->session(), running);
    EXPECT_TRUE(r.running());

    // Keeping it changes nothing.
    QPushButton* keep = nullptr;
    QPushButton* finish = nullptr;
    for (QAbstractButton* button : question->buttons()) {
        if (button->text() == QStringLiteral("Keep Recording")) {
            keep = qobject_cast<QPushButton*>(button);
        } else if (button->text() == QStringLiteral("Finish It")) {
            finish = qobject_cast<QPushButton*>(button);
        }
    }
    ASSERT_NE(keep, nullptr);
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(question->defaultButton(), finish);
    keep->click();
    r.settle();
    EXPECT_TRUE(r.running());
    EXPECT_EQ(r.controller->session(), running);
    EXPECT_EQ(r.quick.made.size(), 1u);

    // Asked again and finished: the take is saved as usual, no new one starts in its place.
    r.rig.window->newDictation();
    r.settle();
    ASSERT_NE(r.question(), nullptr);
    for (QAbstractButton* button : r.question()->buttons()) {
        if (button->text() == QStringLiteral("Finish It")) {
            button->click();
        }
    }
    r.settle();
    EXPECT_FALSE(r.running());
    ASSERT_TRUE(r.controller->lastResult());
    EXPECT_EQ(r.quick.made.size(), 1u);
    EXPECT_EQ(r.sheet(), nullptr);

    // Now nothing runs: New opens the sheet with a take of its own.
    r.quick.script("book the van");
    r.rig.window->newDictation();
    r.settle();
    ASSERT_NE(r.sheet(), nullptr);
    EXPECT_TRUE(r.running());
    EXPECT_EQ(r.quick.made.size(), 2u);
    // Pressed once more while its own sheet is open: the same take, brought forward.
    r.rig.window->newDictation();
    r.settle();
    EXPECT_EQ(r.quick.made.size(), 2u);
    EXPECT_TRUE(r.running());
}

TEST(NewDictation, EveryWayOfClosingTheSheetDiscardsItsRunningTake) {
    const std::vector<std::pair<const char*, std::function<void(RecordingSheet*)>>> ways{
        {"Cancel recording", [](RecordingSheet* s) { s->card()->cancelButton()->click(); }},
        {"Escape", [](RecordingSheet* s) { QTest::keyClick(s, Qt::Key_Escape); }},
        {"closing it", [](RecordingSheet* s) { s->close(); }},
    };
    for (const auto& [name, close] : ways) {
        DictationRig r;
        r.quick.script("call the framer");
        r.rig.window->newDictation();
        r.settle();
        ASSERT_TRUE(r.running()) << name;
        close(r.sheet());
        r.settle();
        EXPECT_FALSE(r.running()) << name;
        EXPECT_EQ(r.controller->session(), nullptr) << name;
        EXPECT_EQ(r.sheet(), nullptr) << name;
    }
}

TEST(NewDictation, ClosingTheSheetLeavesATakeItDidNotStart) {
    DictationRig r;
    r.quick.script("call the framer");
    r.rig.window->newDictation();
    r.settle();
    test::pressAccessibly(r.sheet()->card()->finishButton());
    r.settle();
    ASSERT_FALSE(r.running());
    // While the sheet shows the result, the shortcut starts a take of its own.
    r.quick.script("book the van");
    ASSERT_TRUE(r.controller->start(true));
    r.settle();
    ASSERT_TRUE(r.running());
    QTest::keyClick(r.sheet(), Qt::Key_Escape);
    r.settle();
    EXPECT_EQ(r.sheet(), nullptr);
    EXPECT_TRUE(r.running()) << "the shortcut's take is not the sheet's to discard";
}

} // namespace
} // namespace orlune::windowtest
