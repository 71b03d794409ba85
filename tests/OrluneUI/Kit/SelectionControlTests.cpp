#include "KitTestSupport.hpp"
#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"
#include "OrluneUI/Kit/FolderChip.hpp"
#include "OrluneUI/Kit/FolderFilterBar.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShortcuts.hpp"
#include "OrluneUI/Kit/LayoutSwitcher.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "OrluneUI/Kit/SegmentedToggle.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using test::spoken;

// A value with a write counter, bound to a control.
template <class T>
struct Counted {
    T value;
    int writes = 0;
    Binding<T> binding() {
        return {[this] { return value; },
                [this](const T& v) {
                    value = v;
                    ++writes;
                }};
    }
};

TEST(SegmentedToggle, ClickingTheSelectedSegmentWritesNothingAndAnotherSlidesThePill) {
    test::Window w(360, 100);
    Counted<OrluneAudience> audience{OrluneAudience::team};
    auto toggle = SegmentedToggle<OrluneAudience>::forAudience(audience.binding(), &w.root);
    SegmentedTrack* track = toggle.widget();
    track->setGeometry(0, 0, 308, 46);
    w.show();
    const auto segments = track->segments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(spoken(segments[0]).name, "All");
    EXPECT_EQ(spoken(segments[2]).name, "Team");
    EXPECT_TRUE(spoken(segments[2]).state.checked);
    EXPECT_EQ(spoken(segments[0]).role, QAccessible::RadioButton);
    EXPECT_EQ(track->height(), 46);
    // 300 points of inner width, 100 a segment, 38 high.
    EXPECT_EQ(track->pillRect(), QRectF(204, 4, 100, 38));

    QTest::mouseClick(segments[2], Qt::LeftButton);
    EXPECT_EQ(audience.writes, 0);
    QTest::mouseClick(segments[0], Qt::LeftButton);
    EXPECT_EQ(audience.value, OrluneAudience::all);
    EXPECT_EQ(audience.writes, 1);
    EXPECT_TRUE(spoken(segments[0]).state.checked);
    EXPECT_FALSE(spoken(segments[2]).state.checked);
    EXPECT_EQ(track->pillRect().left(), 204) << "the pill starts where it was";
    w.executor.advanceBy(110ms);
    EXPECT_LT(track->pillRect().left(), 204);
    EXPECT_GT(track->pillRect().left(), 4);
    w.executor.advanceBy(110ms);
    EXPECT_EQ(track->pillRect().left(), 4) << "there after the standard duration";

    KitEnvironment::setReduceMotion(&w.root, true);
    QTest::mouseClick(segments[1], Qt::LeftButton);
    EXPECT_EQ(track->pillRect().left(), 104) << "at once under reduce motion";
}

TEST(SegmentedToggle, AValueNotAmongTheItemsMarksNoSegmentAndAnEmptyListDrawsTheTrack) {
    test::Window w;
    Counted<std::string> value{"elsewhere"};
    SegmentedToggle<std::string> toggle(
        {"one", "two"}, value.binding(),
        [](const std::string& s) { return QString::fromStdString(s); }, &w.root);
    w.show();
    EXPECT_FALSE(toggle.widget()->selected().has_value());
    EXPECT_TRUE(toggle.widget()->pillRect().isEmpty());
    for (KitButton* segment : toggle.widget()->segments()) {
        EXPECT_FALSE(spoken(segment).state.checked);
    }
    QTest::mouseClick(toggle.widget()->segments()[1], Qt::LeftButton);
    EXPECT_EQ(value.value, "two");
    SegmentedToggle<std::string> empty(
        {}, value.binding(), [](const std::string& s) { return QString::fromStdString(s); },
        &w.root);
    EXPECT_TRUE(empty.widget()->segments().empty());
    EXPECT_EQ(empty.widget()->height(), 46);
}

TEST(LayoutSwitcher, ThreeSpokenSegmentsThatDoNotShrinkWhenPressed) {
    test::Window w(200, 100);
    Counted<LibraryLayout> layout{LibraryLayout::list};
    auto* switcher = new LayoutSwitcher(layout.binding(), &w.root);
    SegmentedTrack* track = switcher->widget();
    track->setGeometry(0, 0, 150, 46);
    w.show();
    EXPECT_EQ(track->objectName(), "library.layoutSwitcher");
    const auto segments = track->segments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(spoken(segments[0]).name, "List layout");
    EXPECT_EQ(spoken(segments[1]).name, "Compact layout");
    EXPECT_EQ(spoken(segments[2]).name, "Grid layout");
    EXPECT_NEAR(segments[0]->width(), (150 - 8) / 3.0, 1.0);
    QTest::mouseClick(segments[0], Qt::LeftButton);
    EXPECT_EQ(layout.writes, 0);
    QTest::mousePress(segments[2], Qt::LeftButton);
    w.executor.advanceBy(200ms);
    EXPECT_EQ(segments[2]->drawnScale(), 1.0) << "the plain style does not shrink";
    QTest::mouseRelease(segments[2], Qt::LeftButton);
    EXPECT_EQ(layout.value, LibraryLayout::grid);
    EXPECT_EQ(layout.writes, 1);
    EXPECT_TRUE(spoken(segments[2]).state.checked);
}

// The selected segment's shadow fades out inside the track: at the track's bottom edge, under
// the pill, the picture is the track's own ground, not a band the edge cuts off.
TEST(LayoutSwitcher, TheChosenSegmentsShadowEndsInsideTheTrack) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::light ? "light" : "dark");
        test::Window w(200, 100);
        KitEnvironment::setAppearance(&w.root, appearance);
        Counted<LibraryLayout> layout{LibraryLayout::list};
        auto* switcher = new LayoutSwitcher(layout.binding(), &w.root);
        SegmentedTrack* track = switcher->widget();
        track->setGeometry(0, 0, 150, 46);
        w.show();
        // Without the focus ring, which would stand on the same edge.
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        const QImage picture = track->grab().toImage();
        const QColor ground = OrluneColors::background.resolve(appearance);
        const QRect pill = track->segments()[0]->geometry();
        const int x = pill.center().x();
        const QColor edge =
            picture.pixelColor(x * picture.width() / track->width(), picture.height() - 1);
        EXPECT_LE(std::abs(edge.red() - ground.red()), 3) << edge.name().toStdString();
        EXPECT_LE(std::abs(edge.green() - ground.green()), 3) << edge.name().toStdString();
        EXPECT_LE(std::abs(edge.blue() - ground.blue()), 3) << edge.name().toStdString();
    }
}

TEST(SearchField, TypingWritesTheTextAndTheClearButtonFadesInAndClears) {
    test::Window w;
    Counted<std::string> text{""};
    Counted<bool> focused{false};
    SearchField field(text.binding(), "Search notes", focused.binding(), &w.root);
    field.setGeometry(0, 0, 360, 46);
    w.show();
    EXPECT_EQ(field.field()->placeholderText(), "Search notes");
    EXPECT_FALSE(field.clearButton()->isVisibleTo(&field));
    QTest::keyClicks(field.field(), "m");
    EXPECT_EQ(text.value, "m");
    EXPECT_TRUE(field.clearButton()->isVisibleTo(&field));
    EXPECT_DOUBLE_EQ(field.clearPresence(), 0.0) << "it fades in";
    w.executor.advanceBy(220ms);
    EXPECT_DOUBLE_EQ(field.clearPresence(), 1.0);
    QTest::keyClicks(field.field(), "ee");
    EXPECT_EQ(text.value, "mee");
    EXPECT_DOUBLE_EQ(field.clearPresence(), 1.0) << "more typing animates nothing";

    QTest::keyClick(field.field(), Qt::Key_Return);
    QTest::keyClick(field.field(), Qt::Key_Escape);
    EXPECT_EQ(text.value, "mee") << "Return and Escape change nothing";

    const int focusWrites = focused.writes;
    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    EXPECT_EQ(text.value, "");
    EXPECT_TRUE(field.field()->text().isEmpty());
    EXPECT_EQ(focused.writes, focusWrites) << "clearing leaves the focus state alone";
    EXPECT_EQ(spoken(field.field()).name, "Search");
    EXPECT_EQ(spoken(field.clearButton()).name, "Clear search");
    EXPECT_GE(field.minimumHeight(), 46);

    KitEnvironment::setReduceMotion(&w.root, true);
    text.value = "owner";
    field.refresh();
    EXPECT_EQ(field.field()->text(), "owner");
    EXPECT_DOUBLE_EQ(field.clearPresence(), 1.0) << "shown at once under reduce motion";
}

TEST(SearchField, FollowsAndWritesTheOwnersFocusState) {
    test::Window w;
    Counted<std::string> text{""};
    Counted<bool> focused{false};
    SearchField field(text.binding(), "Search", focused.binding(), &w.root);
    w.show();
    QApplication::setActiveWindow(&w.root);
    focused.value = true;
    field.refresh();
    QApplication::processEvents();
    EXPECT_TRUE(field.field()->hasFocus());
    field.field()->clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(focused.value);
    QTest::mouseClick(field.field(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(focused.value);

    Counted<std::string> other{""};
    SearchField unbound(other.binding(), "Search", std::nullopt, &w.root);
    QTest::keyClicks(unbound.field(), "ok");
    EXPECT_EQ(other.value, "ok");
}

TEST(FindShortcut, CtrlFRunsTheActionInTheActiveWindow) {
    test::Window w;
    int runs = 0;
    KitShortcuts::installFind(&w.root, [&] { ++runs; });
    w.show();
    QApplication::setActiveWindow(&w.root);
    QTest::keyClick(&w.root, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(KitShortcuts::minimumHitTarget(QSize(16, 16)), QSize(44, 44));
    EXPECT_EQ(KitShortcuts::minimumHitTarget(QSize(60, 50)), QSize(60, 50));
}

Folder folder(const std::string& name, int n) {
    Folder f;
    f.id = *Uuid::parse("00000000-0000-4000-8000-0000000000" + std::to_string(10 + n));
    f.name = name;
    return f;
}

TEST(FolderFilterBar, AllUnfiledThenFoldersAndChoosingWritesThenTells) {
    test::Window w;
    Counted<LibraryFolderFilter> filter{LibraryFolderFilter::all()};
    std::vector<LibraryFolderFilter> told;
    FolderFilterBar bar(
        {}, filter.binding(),
        [&](const LibraryFolderFilter& f) {
            EXPECT_EQ(filter.value, f) << "the binding is written first";
            told.push_back(f);
        },
        &w.root);
    w.show();
    ASSERT_EQ(bar.chips().size(), 2u);
    EXPECT_EQ(spoken(bar.chips()[0]).name, "All");
    EXPECT_EQ(spoken(bar.chips()[1]).name, "Unfiled");
    EXPECT_TRUE(spoken(bar.chips()[0]).state.checked);
    EXPECT_EQ(spoken(bar.chips()[0]).role, QAccessible::RadioButton);
    QTest::mouseClick(bar.chips()[0], Qt::LeftButton);
    EXPECT_EQ(filter.writes, 0);
    EXPECT_TRUE(told.empty());
    QTest::mouseClick(bar.chips()[1], Qt::LeftButton);
    EXPECT_EQ(filter.value, LibraryFolderFilter::unfiled());
    EXPECT_EQ(told, std::vector<LibraryFolderFilter>{LibraryFolderFilter::unfiled()});
    for (FolderChip* chip : bar.chips()) {
        EXPECT_GE(chip->sizeHint().width(), 44);
        EXPECT_GE(chip->sizeHint().height(), 44);
    }

    // A filter naming a folder that is gone marks nothing; reordering keeps each chip.
    const Folder a = folder("Alpha", 1);
    const Folder b = folder("Beta", 2);
    filter.value = LibraryFolderFilter::folder(folder("Gone", 3).id);
    bar.setFolders({a, b});
    ASSERT_EQ(bar.chips().size(), 4u);
    for (FolderChip* chip : bar.chips()) {
        EXPECT_FALSE(chip->isSelected());
    }
    FolderChip* alpha = bar.chips()[2];
    bar.setFolders({b, a});
    EXPECT_EQ(bar.chips()[3], alpha);
    Folder renamed = a;
    renamed.name = "Alpha two";
    bar.setFolders({b, renamed});
    EXPECT_EQ(bar.chips()[3], alpha);
    EXPECT_EQ(spoken(alpha).name, "Alpha two");
    QTest::mouseClick(bar.chips()[0], Qt::LeftButton);
    EXPECT_EQ(filter.value, LibraryFolderFilter::all());
}

// The chips' 44-point hit areas and the bar's 4-point padding above and below: nothing else
// (no room kept for a scroll bar that never shows).
TEST(FolderFilterBar, IsFiftyTwoPointsHighInALayout) {
    test::Window w;
    auto* column = new QVBoxLayout(&w.root);
    LibraryFolderFilter filter = LibraryFolderFilter::all();
    auto* bar = new FolderFilterBar({folder("Ideas", 1), folder("Letters to the editor", 2)},
                                    Binding<LibraryFolderFilter>::of(filter), nullptr, &w.root);
    column->addWidget(bar);
    column->addStretch(1);
    w.show();
    EXPECT_EQ(bar->height(), 52);
    EXPECT_EQ(bar->sizeHint().height(), 52);
    for (FolderChip* chip : bar->chips()) {
        EXPECT_EQ(chip->height(), 44);
        EXPECT_EQ(chip->mapTo(bar, QPoint(0, 0)).y(), 4);
    }
}

TEST(ExclusiveChoiceGroup, EveryEnabledClickReportsAndDisabledRowsNever) {
    test::Window w(420, 300);
    std::vector<std::string> selected;
    std::vector<ExclusiveChoiceOption> options{
        {"a", "Alpha", "The first option.", std::string("New"), true, std::nullopt},
        {"b", "Beta",
         "The second option, with a subtitle long enough to wrap onto a second "
         "line in a narrow column.",
         std::nullopt, true, std::nullopt},
        {"c", "Gamma", "Unavailable here.", std::nullopt, false, std::string("Needs a download.")},
        {"d", "Delta", "Off without a reason.", std::nullopt, false, std::nullopt}};
    ExclusiveChoiceGroup group(
        options, "a", [&](const std::string& id) { selected.push_back(id); }, &w.root);
    group.setGeometry(0, 0, 300, 300);
    w.show();
    const auto rows = group.rows();
    ASSERT_EQ(rows.size(), 4u);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    QTest::mouseClick(rows[2], Qt::LeftButton);
    test::pressAccessibly(rows[2]);
    EXPECT_EQ(selected, (std::vector<std::string>{"a", "a"}));
    EXPECT_TRUE(spoken(rows[0]).state.checked) << "marking follows selectedID only";

    EXPECT_EQ(spoken(rows[0]).name, "Alpha. The first option.");
    EXPECT_EQ(spoken(rows[0]).role, QAccessible::RadioButton);
    EXPECT_TRUE(spoken(rows[0]).state.checkable);
    EXPECT_FALSE(spoken(rows[1]).state.checked);
    EXPECT_EQ(spoken(rows[2]).description, "Needs a download.");
    EXPECT_EQ(spoken(rows[3]).description, "");
    EXPECT_TRUE(spoken(rows[2]).state.disabled);
    EXPECT_DOUBLE_EQ(rows[2]->drawnOpacity(), 0.55);
    for (KitButton* row : rows) {
        EXPECT_GE(row->height(), 44);
    }
    EXPECT_GT(rows[1]->height(), rows[0]->height()) << "the long subtitle wraps";

    group.setSelectedID("nothing");
    for (KitButton* row : rows) {
        EXPECT_FALSE(spoken(row).state.checked);
    }
}

} // namespace
} // namespace orlune
