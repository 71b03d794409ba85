#pragma once

#include "Core/Async/RunBlocking.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orlune::panetest {

// A shown window on a virtual clock over a library file of its own, into which a test puts one
// pane. The store runs on the window's executor, so settle() runs every queued write.
struct PaneRig {
    testsupport::TempDirectory folder{"orlune-panes"};
    test::Window window{560, 720};
    std::shared_ptr<SqliteDictationStore> store = std::make_shared<SqliteDictationStore>(
        DictationModelContainer::makePersistent(false, folder.path()), window.executor);
    QVBoxLayout* layout = new QVBoxLayout(&window.root);

    PaneRig() { layout->setContentsMargins(0, 0, 0, 0); }
    // The panes go first, and what their going starts (the end of an undo wait) runs while
    // the store is still there.
    ~PaneRig() {
        qDeleteAll(window.root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        window.executor.runUntilIdle();
    }

    template <class Pane>
    Pane* mount(Pane* pane) {
        layout->addWidget(pane);
        window.show();
        QApplication::setActiveWindow(&window.root);
        settle();
        return pane;
    }

    // Runs what is due, then lets Qt lay out and paint.
    void settle() {
        window.executor.runUntilIdle();
        for (int pass = 0; pass < 6; ++pass) {
            QApplication::processEvents();
        }
        window.executor.runUntilIdle();
    }
    void advance(std::chrono::milliseconds by) {
        window.executor.advanceBy(by);
        settle();
    }
    template <class T>
    T await(Task<T> task) {
        return runUntilIdle(window.executor, std::move(task));
    }
};

// Replaces a field's text as typing would (one textChanged per keystroke).
inline void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    field->del();
    QTest::keyClicks(field, text);
}

// Clicks the point of a list row at `where` (in the row's viewport coordinates).
inline void clickInList(QListView* list, QPointF where) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, where.toPoint());
}

// The widgets Tab reaches from `first`, in order, once round the window's focus chain.
inline std::vector<QWidget*> tabOrder(QWidget* window, QWidget* first) {
    std::vector<QWidget*> reached;
    first->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    for (int step = 0; step < 64; ++step) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) {
            break;
        }
        if (!reached.empty() && focused == reached.front()) {
            break;
        }
        reached.push_back(focused);
        QTest::keyClick(window, Qt::Key_Tab);
        QApplication::processEvents();
    }
    return reached;
}

} // namespace orlune::panetest
