// The History pane as the window mounts it: a card's click opens the dictation's detail sheet
// and "Re-transcribe…" its re-transcription sheet, each window-modal over the main window.

#include "Orlune_Vesk/Panes/History/HistoryListModel.hpp"
#include "Orlune_Vesk/Panes/History/HistoryListView.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <memory>
#include <string_view>

namespace orlune::windowtest {
namespace {

TEST(HistoryInWindow, ACardOpensItsDetailAndTheMenuItsReTranscription) {
    WindowRig rig;
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::now();
    d.rawText = "um call the framer";
    d.cleanedText = "Call the framer.";
    d.localeIdentifier = "en-US";
    rig.seed({d});
    MainWindowView& window = rig.open();
    auto* pane = dynamic_cast<HistoryListView*>(window.paneView());
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->listModel()->rowCount(), 1);

    QListView* list = pane->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(pane->listModel()->index(0)).center());
    rig.settle();
    auto* detail = window.findChild<QDialog*>(QStringLiteral("detail.sheet"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->windowModality(), Qt::WindowModal);
    detail->reject();
    rig.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::unique_ptr<QMenu> menu(pane->makeContextMenu(d, pane));
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QStringLiteral("history.reTranscribe")) {
            action->trigger();
        }
    }
    rig.settle();
    auto* again = window.findChild<QDialog*>(QStringLiteral("retranscribe.sheet"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    again->reject();
    rig.settle();
}

// Both sheets belong to the pane: switching panes closes them instead of leaving them modal
// over the next pane.
TEST(HistoryInWindow, TheSheetsGoWithThePane) {
    WindowRig rig;
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::now();
    d.rawText = "um call the framer";
    d.cleanedText = "Call the framer.";
    d.localeIdentifier = "en-US";
    rig.seed({d});
    for (const char* sheetName : {"detail.sheet", "retranscribe.sheet"}) {
        SCOPED_TRACE(sheetName);
        MainWindowView& window = rig.open();
        auto* pane = dynamic_cast<HistoryListView*>(window.paneView());
        ASSERT_NE(pane, nullptr);
        if (std::string_view(sheetName) == "detail.sheet") {
            pane->openDetail(d);
        } else {
            pane->reTranscribe(d);
        }
        rig.settle();
        const QPointer<QDialog> sheet = pane->findChild<QDialog*>(QString::fromUtf8(sheetName));
        ASSERT_FALSE(sheet.isNull()) << "the sheet is not the pane's";
        EXPECT_TRUE(sheet->isVisible());
        window.selectPane(Pane::notes);
        rig.settle();
        EXPECT_TRUE(sheet.isNull());
    }
}

} // namespace
} // namespace orlune::windowtest
