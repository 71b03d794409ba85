// Every control of the main window with the History pane over a library is reached by Tab from
// the sidebar, in a loop, and reads a name; the window's own controls carry their
// identifiers.

#include "OrluneUI/Kit/SearchField.hpp"
#include "Orlune_Vesk/MainWindow/Sidebar.hpp"
#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"
#include "Orlune_Vesk/Panes/History/HistoryListView.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <set>

namespace orlune::windowtest {
namespace {

QString spokenName(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a != nullptr ? a->text(QAccessible::Name) : QString();
}

TEST(MainWindowAccessibility, TabReachesEveryControlAndEachReadsAName) {
    WindowRig rig;
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::now();
    d.rawText = "call the framer about the oak frame";
    d.localeIdentifier = "en-US";
    rig.seed({d});
    MainWindowView& window = rig.open();
    window.activateWindow();
    auto* history = dynamic_cast<HistoryListView*>(window.paneView());
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->showsLibrary());

    // Every control the keyboard can reach.
    std::set<QWidget*> focusable;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            w->window() == &window) {
            focusable.insert(w);
        }
    }
    window.sidebar()->list()->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> reached;
    for (int press = 0; press < 200 && reached.size() < focusable.size(); ++press) {
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr) << "the focus left the window after " << press << " presses";
        reached.insert(now);
        QTest::keyClick(now, Qt::Key_Tab);
    }
    for (QWidget* w : focusable) {
        EXPECT_TRUE(reached.count(w) == 1) << "not reached by Tab: " << w->metaObject()->className()
                                           << " \"" << w->objectName().toStdString() << "\"";
        EXPECT_FALSE(spokenName(w).isEmpty()) << "no name: " << w->metaObject()->className()
                                              << " \"" << w->objectName().toStdString() << "\"";
    }
    // The window's own controls by their identifiers.
    for (const char* identifier :
         {"sidebar.list", "header.action", "history.searchField", "history.list"}) {
        auto* w = window.findChild<QWidget*>(QString::fromUtf8(identifier));
        ASSERT_NE(w, nullptr) << identifier;
        EXPECT_TRUE(reached.count(w) == 1) << identifier;
    }
}

} // namespace
} // namespace orlune::windowtest
