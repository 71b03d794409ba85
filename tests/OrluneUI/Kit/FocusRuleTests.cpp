// The kit's focus rule across its controls: whatever takes keyboard focus draws the kit's ring,
// and the ring has room to show inside the widget that draws it.

#include "KitTestSupport.hpp"
#include "OrluneUI/Kit/CopyButton.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/FolderFilterBar.hpp"
#include "OrluneUI/Kit/FolderPicker.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/LibrarySwipeActions.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneTabBar.hpp"
#include "OrluneUI/Kit/RecordButton.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

namespace orlune {
namespace {

Folder folder(const std::string& name, int n) {
    Folder f;
    f.id = *Uuid::parse("00000000-0000-4000-8000-0000000000" + std::to_string(10 + n));
    f.name = name;
    return f;
}

FocusRing* ringOf(QWidget* widget) {
    return widget->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly);
}

// Every shown widget under `root` (itself included) that the Tab key can reach.
std::vector<QWidget*> tabStops(QWidget* root) {
    std::vector<QWidget*> found;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisible()) {
            found.push_back(w);
        }
    }
    return found;
}

struct Control {
    std::string name;
    std::function<QWidget*(QWidget* parent, Executor& executor)> make;
};

std::vector<Control> controls() {
    const auto noop = [] {};
    return {
        {"tab bar",
         [](QWidget* p, Executor&) -> QWidget* {
             static OrluneTab tab = OrluneTab::home;
             return new OrluneTabBar(Binding<OrluneTab>::of(tab), p);
         }},
        {"record button",
         [noop](QWidget* p, Executor&) -> QWidget* {
             return new RecordButton(RecordButton::State::idle, noop, p);
         }},
        {"swipe tiles",
         [noop](QWidget* p, Executor&) -> QWidget* {
             return new SwipeActionStrip(LibrarySwipeActions(false, noop, noop, noop),
                                         LibrarySwipeActions::Edge::trailing, p);
         }},
        {"copy button",
         [](QWidget* p, Executor&) -> QWidget* {
             return new CopyButton(
                 "text", nullptr,
                 new KitLabel("Copy", OrluneFonts::headline(), OrluneColors::textPrimary), p);
         }},
        {"folder picker",
         [](QWidget* p, Executor& executor) -> QWidget* {
             FolderPickerInputs in;
             in.folders = {folder("Ideas", 1), folder("Work", 2)};
             in.lastDeleted = folder("Drafts", 3);
             auto* picker = new FolderPicker(in, nullptr, executor, p);
             picker->newFolderField()->setText("Letters");
             return picker;
         }},
        {"folder picker renaming",
         [](QWidget* p, Executor& executor) -> QWidget* {
             FolderPickerInputs in;
             in.folders = {folder("Ideas", 1), folder("Work", 2)};
             auto* picker = new FolderPicker(in, nullptr, executor, p);
             picker->model().beginRename(in.folders[0]);
             picker->update(in);
             return picker;
         }},
        {"folder filter bar",
         [](QWidget* p, Executor&) -> QWidget* {
             static LibraryFolderFilter filter = LibraryFolderFilter::all();
             return new FolderFilterBar({folder("Ideas", 1)},
                                        Binding<LibraryFolderFilter>::of(filter), nullptr, p);
         }},
        {"undo banner",
         [noop](QWidget* p, Executor&) -> QWidget* { return new UndoBanner("Deleted", noop, p); }},
        {"feedback banner",
         [noop](QWidget* p, Executor&) -> QWidget* {
             return new OrluneFeedbackBanner(OrluneFeedbackTone::success, "Done", "All good.",
                                             QString("Dismiss"),
                                             OrluneFeedbackActionLayout::inline_, noop, p);
         }},
        {"empty state",
         [noop](QWidget* p, Executor&) -> QWidget* {
             return new EmptyStateView("tray", "Nothing", "Nothing yet.", QString("Start"), noop,
                                       p);
         }},
    };
}

// Text fields keep the platform's caret and frame; everything else that takes focus from the
// keyboard draws the kit's ring instead of nothing.
TEST(FocusRule, EveryControlTheKeyboardReachesDrawsTheKitsRing) {
    for (const Control& control : controls()) {
        SCOPED_TRACE(control.name);
        test::Window w(480, 640);
        auto* column = new QVBoxLayout(&w.root);
        QWidget* made = control.make(&w.root, w.executor);
        column->addWidget(made);
        w.show();
        const std::vector<QWidget*> stops = tabStops(made);
        EXPECT_FALSE(stops.empty());
        for (QWidget* stop : stops) {
            if (qobject_cast<QLineEdit*>(stop) != nullptr) {
                continue;
            }
            EXPECT_NE(ringOf(stop), nullptr)
                << stop->metaObject()->className() << " \"" << test::spoken(stop).name.toStdString()
                << "\" draws no focus ring";
        }
        // The picker's undo wait ends with it, before the window's clock goes.
        delete made;
        w.executor.runUntilIdle();
    }
}

// The ring is drawn by the control's parent, which clips it: a control whose parent is the
// kit's own widget must leave the ring room there. The record button keeps its ring inside its
// own frame, around the disc at rest.
TEST(FocusRule, EachRingShowsWhollyInsideTheWidgetThatDrawsIt) {
    for (const Control& control : controls()) {
        SCOPED_TRACE(control.name);
        test::Window w(480, 640);
        auto* column = new QVBoxLayout(&w.root);
        column->setContentsMargins(8, 8, 8, 8);
        QWidget* made = control.make(&w.root, w.executor);
        column->addWidget(made);
        w.show();
        for (QWidget* stop : tabStops(made)) {
            FocusRing* ring = ringOf(stop);
            if (ring == nullptr || stop == made) {
                continue;
            }
            const QWidget* drawer = stop->parentWidget();
            EXPECT_TRUE(drawer->rect().contains(ring->area()))
                << stop->metaObject()->className() << " \"" << test::spoken(stop).name.toStdString()
                << "\": ring " << ring->area().x() << "," << ring->area().y() << " "
                << ring->area().width() << "x" << ring->area().height() << " in " << drawer->width()
                << "x" << drawer->height();
        }
        delete made;
        w.executor.runUntilIdle();
    }

    test::Window w;
    RecordButton button(RecordButton::State::recording, nullptr, &w.root);
    button.move(20, 20);
    w.show();
    ASSERT_NE(button.focusRing(), nullptr);
    EXPECT_EQ(button.focusRing()->area(), button.geometry());
    EXPECT_EQ(button.focusRing()->cornerRadius(), OrluneRadius::pill);
}

} // namespace
} // namespace orlune
