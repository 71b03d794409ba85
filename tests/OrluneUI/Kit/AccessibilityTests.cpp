// What the kit's controls are to assistive technology: Qt's own controls keep Qt's interface
// whatever the kit sets on them, a masked field says nothing of what was typed, switches are
// checked check boxes, and every one-of-N choice is a radio group: one Tab stop, the arrow keys
// move and choose, the chosen member checked.

#include "KitTestSupport.hpp"
#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"
#include "OrluneUI/Kit/FolderChip.hpp"
#include "OrluneUI/Kit/FolderFilterBar.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitFieldLabel.hpp"
#include "OrluneUI/Kit/KitRadioGroup.hpp"
#include "OrluneUI/Kit/KitShortcuts.hpp"
#include "OrluneUI/Kit/LayoutSwitcher.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/SegmentedToggle.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlune {
namespace {

using test::spoken;

QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

TEST(KitAccessibility, AQtControlKeepsQtsOwnInterfaceWhateverTheKitSetsOnIt) {
    struct Case {
        const char* what;
        std::function<QWidget*(QWidget*)> make;
        QAccessible::Role role;
        // An action Qt's interface offers and the kit's would not.
        QString action;
    };
    const std::vector<Case> cases{
        {"combo box",
         [](QWidget* p) -> QWidget* {
             auto* box = new QComboBox(p);
             box->addItems({"Original", "Parakeet"});
             box->setCurrentIndex(1);
             return box;
         },
         QAccessible::ComboBox, QAccessibleActionInterface::showMenuAction()},
        {"field", [](QWidget* p) -> QWidget* { return new QLineEdit("words", p); },
         QAccessible::EditableText, QString()},
        {"dialog", [](QWidget* p) -> QWidget* { return new QDialog(p); }, QAccessible::Dialog,
         QString()},
        {"push button", [](QWidget* p) -> QWidget* { return new QPushButton("Done", p); },
         QAccessible::Button, QAccessibleActionInterface::pressAction()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Window w;
        QWidget* widget = c.make(&w.root);
        KitAccessibility::setIdentifier(widget, QStringLiteral("marked"));
        KitAccessibility::setRole(widget, QAccessible::Client);
        KitAccessibility::setLabel(widget, QStringLiteral("Transcript source"));
        w.show();
        EXPECT_FALSE(KitAccessibility::standsFor(widget));
        QAccessibleInterface* a = accessible(widget);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), c.role);
        if (!c.action.isEmpty()) {
            ASSERT_NE(a->actionInterface(), nullptr);
            EXPECT_TRUE(a->actionInterface()->actionNames().contains(c.action));
        }
    }
    // The combo box's value is its entry, as Qt reads it.
    test::Window w;
    QComboBox box(&w.root);
    box.addItems({"Original", "Parakeet"});
    box.setCurrentIndex(1);
    KitAccessibility::setIdentifier(&box, QStringLiteral("retranscribe.source"));
    EXPECT_EQ(accessible(&box)->text(QAccessible::Value), "Parakeet");
}

// On Linux Qt names a combo box by its entry; the title reaches a screen reader as the label
// relation, and no description repeats it.
TEST(KitAccessibility, AFieldLabelIsTheComboBoxsLabelRelation) {
    test::Window w;
    QComboBox box(&w.root);
    box.addItem("Parakeet");
    auto* label = new KitFieldLabel("Polish & Style", OrluneFonts::body(),
                                    OrluneColors::textPrimary, &box, &w.root);
    w.show();
    EXPECT_EQ(label->text(), "Polish && Style") << "shown verbatim, not as a mnemonic";
    const auto relations = accessible(&box)->relations(QAccessible::Label);
    ASSERT_EQ(relations.size(), 1);
    EXPECT_EQ(relations.front().first->text(QAccessible::Name), "Polish & Style");
    EXPECT_TRUE(accessible(&box)->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              OrluneColors::textPrimary.resolve(Appearance::light));
    KitEnvironment::setAppearance(&w.root, Appearance::dark);
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              OrluneColors::textPrimary.resolve(Appearance::dark));
}

TEST(KitAccessibility, AMaskedFieldIsReadByItsNameAndNothingOfItsText) {
    for (const QLineEdit::EchoMode mode : {QLineEdit::Password, QLineEdit::NoEcho}) {
        test::Window w;
        auto* field = new QLineEdit(&w.root);
        field->setEchoMode(mode);
        KitAccessibility::setLabel(field, QStringLiteral("API key"));
        w.show();
        QTest::keyClicks(field, "sk-secret-42");
        QAccessibleInterface* a = accessible(field);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), "API key");
        EXPECT_TRUE(a->text(QAccessible::Value).isEmpty()) << "not even a bullet per character";
        EXPECT_EQ(a->textInterface(), nullptr);
        EXPECT_EQ(a->role(), QAccessible::EditableText);
        EXPECT_TRUE(a->state().passwordEdit);
    }
}

TEST(KitAccessibility, ASelectedStateChangeIsToldOnlyWhenItChanges) {
    test::Window w;
    QWidget item(&w.root);
    KitAccessibility::setSelected(&item, true);
    EXPECT_TRUE(accessible(&item)->state().selected);
    KitAccessibility::setSelected(&item, false);
    EXPECT_FALSE(accessible(&item)->state().selected);
}

// The three kit groups of one-of-N choices, each over three options with the middle one
// chosen and the last switched off where the group allows it.
struct Group {
    const char* name;
    std::function<std::vector<KitButton*>(QWidget* parent)> make;
};

Folder folder(const std::string& name, int n) {
    Folder f;
    f.id = *Uuid::parse("00000000-0000-4000-8000-0000000000" + std::to_string(10 + n));
    f.name = name;
    return f;
}

std::vector<Group> groups() {
    return {
        {"segmented toggle",
         [](QWidget* p) {
             static OrluneAudience audience = OrluneAudience::personal;
             audience = OrluneAudience::personal;
             auto toggle = SegmentedToggle<OrluneAudience>::forAudience(
                 Binding<OrluneAudience>::of(audience), p);
             p->layout()->addWidget(toggle.widget());
             return toggle.widget()->segments();
         }},
        {"layout switcher",
         [](QWidget* p) {
             static LibraryLayout layout = LibraryLayout::compact;
             layout = LibraryLayout::compact;
             auto* switcher = new LayoutSwitcher(Binding<LibraryLayout>::of(layout), p);
             p->layout()->addWidget(switcher->widget());
             return switcher->widget()->segments();
         }},
        {"choice group",
         [](QWidget* p) {
             auto selected = std::make_shared<std::string>("b");
             auto* group = new ExclusiveChoiceGroup(
                 {{"a", "Alpha", "First.", std::nullopt, true, std::nullopt},
                  {"b", "Beta", "Second.", std::nullopt, true, std::nullopt},
                  {"c", "Gamma", "Third.", std::nullopt, true, std::nullopt}},
                 "b", nullptr, p);
             group->setParent(p);
             // The owner marks what a row reports.
             auto* raw = group;
             for (std::size_t i = 0; i < group->rows().size(); ++i) {
                 const std::string id(1, static_cast<char>('a' + i));
                 group->rows()[i]->setAction([raw, id] { raw->setSelectedID(id); });
             }
             p->layout()->addWidget(group);
             return group->rows();
         }},
        {"folder chips",
         [](QWidget* p) {
             static LibraryFolderFilter filter = LibraryFolderFilter::unfiled();
             filter = LibraryFolderFilter::unfiled();
             auto* bar = new FolderFilterBar({folder("Ideas", 1)},
                                             Binding<LibraryFolderFilter>::of(filter), nullptr, p);
             p->layout()->addWidget(bar);
             const std::vector<FolderChip*> chips = bar->chips();
             return std::vector<KitButton*>(chips.begin(), chips.end());
         }},
    };
}

std::vector<bool> checks(const std::vector<KitButton*>& members) {
    std::vector<bool> out;
    for (KitButton* member : members) {
        out.push_back(spoken(member).state.checked);
    }
    return out;
}

TEST(KitRadioGroup, EachChoiceIsARadioGroupWithOneTabStopAndArrowsThatChoose) {
    for (const Group& group : groups()) {
        SCOPED_TRACE(group.name);
        test::Window w(480, 400);
        new QVBoxLayout(&w.root);
        const std::vector<KitButton*> members = group.make(&w.root);
        w.show();
        QApplication::setActiveWindow(&w.root);
        ASSERT_EQ(members.size(), 3u);
        for (KitButton* member : members) {
            EXPECT_EQ(spoken(member).role, QAccessible::RadioButton);
            EXPECT_TRUE(spoken(member).state.checkable);
            EXPECT_TRUE(spoken(member).state.focusable) << "the arrows reach every member";
            EXPECT_TRUE(accessible(member)->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::toggleAction()));
        }
        EXPECT_EQ(checks(members), (std::vector<bool>{false, true, false}));
        // One Tab stop: the chosen member.
        for (std::size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ((members[i]->focusPolicy() & Qt::TabFocus) != 0, i == 1) << i;
        }
        members[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(members[1], Qt::Key_Right);
        EXPECT_TRUE(members[2]->hasFocus());
        EXPECT_EQ(checks(members), (std::vector<bool>{false, false, true}));
        EXPECT_NE(members[2]->focusPolicy() & Qt::TabFocus, 0) << "the stop follows the choice";
        QTest::keyClick(members[2], Qt::Key_Down);
        EXPECT_TRUE(members[0]->hasFocus()) << "round the end";
        EXPECT_EQ(checks(members), (std::vector<bool>{true, false, false}));
        QTest::keyClick(members[0], Qt::Key_Up);
        EXPECT_EQ(checks(members), (std::vector<bool>{false, false, true}));
        QTest::keyClick(members[2], Qt::Key_Left);
        EXPECT_EQ(checks(members), (std::vector<bool>{false, true, false}));
    }
}

TEST(KitRadioGroup, ArrowsSkipASwitchedOffMemberAndTheStopIsNeverOnOne) {
    test::Window w;
    auto* column = new QVBoxLayout(&w.root);
    std::string chosen = "c";
    ExclusiveChoiceGroup group(
        {{"a", "Alpha", "First.", std::nullopt, true, std::nullopt},
         {"b", "Beta", "Off.", std::nullopt, false, std::string("Why.")},
         {"c", "Gamma", "Third.", std::nullopt, true, std::nullopt}},
        "b", [&](const std::string& id) { chosen = id; }, &w.root);
    column->addWidget(&group);
    w.show();
    QApplication::setActiveWindow(&w.root);
    const std::vector<KitButton*> rows = group.rows();
    // The chosen row is switched off: the first one that is not takes the Tab stop.
    EXPECT_TRUE(spoken(rows[1]).state.checked);
    EXPECT_NE(rows[0]->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_EQ(rows[1]->focusPolicy() & Qt::TabFocus, 0);
    rows[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows[0], Qt::Key_Down);
    EXPECT_TRUE(rows[2]->hasFocus());
    EXPECT_EQ(chosen, "c");
    // With a modifier the arrows choose nothing.
    QTest::keyClick(rows[2], Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(chosen, "c");
}

TEST(KitButton, ACheckableKitButtonReportsItsCheckedStateAndToggles) {
    test::Window w;
    class Switch final : public KitButton {
    public:
        explicit Switch(QWidget* parent)
            : KitButton(parent) {
            setCheckable(true);
            KitAccessibility::setRole(this, QAccessible::CheckBox);
        }

    protected:
        void paintButton(QPainter&, const QRectF&) override {}
    };
    Switch toggle(&w.root);
    KitAccessibility::setLabel(&toggle, QStringLiteral("Save audio"));
    w.show();
    QApplication::setActiveWindow(&w.root);
    EXPECT_EQ(spoken(&toggle).role, QAccessible::CheckBox);
    EXPECT_TRUE(spoken(&toggle).state.checkable);
    EXPECT_FALSE(spoken(&toggle).state.checked);
    toggle.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_TRUE(spoken(&toggle).state.checked);
    accessible(&toggle)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(spoken(&toggle).state.checked);
}

// Shift+F10 opens a list's row menu where a keyboard has no Menu key, at its current row; other
// F10s are the list's own.
TEST(KitShortcuts, ShiftF10OpensTheCurrentRowsMenu) {
    test::Window w;
    QStringListModel rows({"First", "Second", "Third"});
    QListView list(&w.root);
    list.setModel(&rows);
    list.setGeometry(0, 0, 300, 200);
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    KitShortcuts::installMenuKey(&list);
    std::vector<QPoint> asked;
    QObject::connect(&list, &QWidget::customContextMenuRequested,
                     [&](const QPoint& at) { asked.push_back(at); });
    w.show();
    list.setCurrentIndex(rows.index(1));
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(list.indexAt(asked.front()), rows.index(1));
    QTest::keyClick(&list, Qt::Key_F10);
    EXPECT_EQ(asked.size(), 1u);
}

} // namespace
} // namespace orlune
