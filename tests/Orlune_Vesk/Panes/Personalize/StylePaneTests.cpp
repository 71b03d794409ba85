#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneFeatures/Library/StyleViewModel.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneListView.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneUndoOffer.hpp"
#include "Orlune_Vesk/Panes/Styles/StyleFormSheet.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePaneView.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePresetCardDelegate.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePresetListModel.hpp"
#include "tests/Orlune_Vesk/Panes/Personalize/PaneRig.hpp"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

namespace orlune::panetest {
namespace {

using namespace std::chrono_literals;

struct StyleRig : PaneRig {
    std::filesystem::path settingsFile = folder.path() / "settings.json";
    std::shared_ptr<StyleViewModel> model = makeModel();
    StylePaneView* pane = nullptr;

    StyleRig() { pane = mount(new StylePaneView(model, &window.root)); }

    std::shared_ptr<StyleViewModel> makeModel() const {
        return std::make_shared<StyleViewModel>(
            std::make_shared<JsonFileSettingsStore>(settingsFile), StylePreset::builtIns());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& card : pane->cards()->cards()) {
            out.push_back(card.preset.name());
        }
        return out;
    }
    std::vector<std::string> selected() const {
        std::vector<std::string> out;
        for (const auto& card : pane->cards()->cards()) {
            if (card.isSelected) {
                out.push_back(card.preset.name());
            }
        }
        return out;
    }
    QModelIndex indexOf(const std::string& name) const {
        for (int row = 0; row < pane->cards()->rowCount(); ++row) {
            if (pane->cards()->cards()[static_cast<std::size_t>(row)].preset.name() == name) {
                return pane->cards()->index(row);
            }
        }
        return {};
    }
    void clickCard(const std::string& name) {
        const QModelIndex index = indexOf(name);
        const QRect rect = pane->list()->visualRect(index);
        clickInList(pane->list(), StylePresetCardDelegate::geometry(rect, index).name.center());
        settle();
    }
    StyleFormSheet* edit(const std::string& name) {
        const QModelIndex index = indexOf(name);
        const QRect rect = pane->list()->visualRect(index);
        clickInList(pane->list(), StylePresetCardDelegate::geometry(rect, index).edit.center());
        settle();
        return pane->sheet();
    }
    void addStyle(const QString& name, const QString& prompt) {
        pane->openAddSheet();
        settle();
        StyleFormSheet* sheet = pane->sheet();
        type(sheet->nameField(), name);
        sheet->instructionField()->setPlainText(prompt);
        sheet->saveButton()->click();
        settle();
    }
    QString description(const std::string& name) const {
        return indexOf(name).data(StylePresetListModel::Role::description).toString();
    }
    QString badge(const std::string& name) const {
        return indexOf(name).data(StylePresetListModel::Role::badge).toString();
    }
};

TEST(StylePane, ListsTheBuiltInStylesInOrderWithOneChosen) {
    StyleRig r;
    EXPECT_EQ(r.names(),
              (std::vector<std::string>{"Standard", "Crisp", "Friendly", "Formal", "Bullets"}));
    EXPECT_EQ(r.selected(), std::vector<std::string>{"Standard"});
    EXPECT_EQ(r.description("Standard"),
              QStringLiteral("Punctuation + disfluency only. The safe default."));
    EXPECT_EQ(r.description("Crisp"), QStringLiteral("Rewrite concisely. Remove redundancy. Keep "
                                                     "the original meaning and key facts."));
    for (const std::string name : {"Standard", "Crisp", "Friendly", "Formal", "Bullets"}) {
        EXPECT_TRUE(r.badge(name).isEmpty()) << name;
    }
}

TEST(StylePane, ChoosingACardMovesTheCheckAndIsStored) {
    StyleRig r;
    r.clickCard("Standard");
    EXPECT_EQ(r.selected(), std::vector<std::string>{"Standard"});
    r.clickCard("Formal");
    EXPECT_EQ(r.selected(), std::vector<std::string>{"Formal"});
    EXPECT_EQ(r.model->active().id(), "formal");
    // From the keyboard too.
    r.pane->list()->setFocus();
    r.pane->list()->setCurrentIndex(r.indexOf("Bullets"));
    QTest::keyClick(r.pane->list(), Qt::Key_Return);
    r.settle();
    EXPECT_EQ(r.selected(), std::vector<std::string>{"Bullets"});
    EXPECT_EQ(r.makeModel()->active().id(), "bullets");
}

TEST(StylePane, AnUneditedBuiltInStylesSheetLocksTheNameAndOffersNoResetOrDelete) {
    StyleRig r;
    StyleFormSheet* sheet = r.edit("Crisp");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit style"));
    EXPECT_FALSE(sheet->nameField()->isEnabled());
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Crisp"));
    EXPECT_EQ(sheet->resetButton(), nullptr);
    EXPECT_EQ(sheet->deleteButton(), nullptr);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    r.settle();
    EXPECT_EQ(r.pane->sheet(), nullptr);
    EXPECT_TRUE(r.badge("Crisp").isEmpty());
}

TEST(StylePane, SavingABuiltInPromptUnchangedStillMarksItEditedAndResetUndoesIt) {
    StyleRig r;
    r.edit("Crisp")->saveButton()->click();
    r.settle();
    EXPECT_EQ(r.badge("Crisp"), QStringLiteral("Edited"));

    // A cleared prompt leaves the style without one.
    StyleFormSheet* sheet = r.edit("Crisp");
    ASSERT_NE(sheet->resetButton(), nullptr);
    EXPECT_EQ(sheet->resetButton()->objectName(), QStringLiteral("style.resetPrompt"));
    sheet->instructionField()->clear();
    sheet->saveButton()->click();
    r.settle();
    EXPECT_EQ(r.description("Crisp"),
              QStringLiteral("Punctuation + disfluency only. The safe default."));
    EXPECT_EQ(r.badge("Crisp"), QStringLiteral("Edited"));

    r.edit("Crisp")->resetButton()->click();
    r.settle();
    EXPECT_EQ(r.pane->sheet(), nullptr);
    EXPECT_TRUE(r.badge("Crisp").isEmpty());
    EXPECT_EQ(r.description("Crisp"), QStringLiteral("Rewrite concisely. Remove redundancy. Keep "
                                                     "the original meaning and key facts."));
}

struct NameCase {
    const char* name;
    const char* typed;
    bool canSave;
    bool warns;
};

class StyleNameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(StyleNameRules, TheAddSheetRefusesBlankAndTakenNames) {
    const NameCase& c = GetParam();
    StyleRig r;
    r.pane->openAddSheet();
    r.settle();
    StyleFormSheet* sheet = r.pane->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->nameField()->isEnabled());
    type(sheet->nameField(), QString::fromUtf8(c.typed));
    EXPECT_EQ(sheet->saveButton()->isEnabled(), c.canSave);
    EXPECT_EQ(sheet->duplicateLine()->isVisible(), c.warns);
}

INSTANTIATE_TEST_SUITE_P(Cases, StyleNameRules,
                         ::testing::Values(NameCase{"empty", "", false, false},
                                           NameCase{"onlySpaces", "   ", false, false},
                                           NameCase{"otherCase", "cRISP", false, true},
                                           NameCase{"spacesAround", "  Formal ", false, true},
                                           NameCase{"newName", "Pirate", true, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(StylePane, AddingPutsTheTrimmedStyleLastAsTheChosenCustomStyle) {
    StyleRig r;
    r.addStyle("  Pirate  ", "");
    ASSERT_EQ(r.names().size(), 6u);
    EXPECT_EQ(r.names().back(), "Pirate");
    EXPECT_EQ(r.selected(), std::vector<std::string>{"Pirate"});
    EXPECT_EQ(r.badge("Pirate"), QStringLiteral("Custom"));
    EXPECT_EQ(r.description("Pirate"),
              QStringLiteral("Punctuation + disfluency only. The safe default."));
}

TEST(StylePane, ACustomStylesNameCannotBeEditedSoSaveNeverDropsIt) {
    StyleRig r;
    r.addStyle("Pirate", "Talk like a pirate.");
    StyleFormSheet* sheet = r.edit("Pirate");
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->nameField()->isEnabled());
    ASSERT_NE(sheet->deleteButton(), nullptr);
    EXPECT_EQ(sheet->resetButton(), nullptr);
    sheet->instructionField()->setPlainText("Talk like a parrot.");
    sheet->saveButton()->click();
    r.settle();
    EXPECT_EQ(r.description("Pirate"), QStringLiteral("Talk like a parrot."));
    // The custom badge wins over an edit.
    EXPECT_EQ(r.badge("Pirate"), QStringLiteral("Custom"));
}

TEST(StylePane, DeletingTheChosenCustomStyleHandsOverAndUndoRestoresBoth) {
    StyleRig r;
    r.addStyle("Pirate", "Arr.");
    r.addStyle("Robot", "Beep.");
    r.clickCard("Pirate");
    r.edit("Pirate")->deleteButton()->click();
    r.settle();
    EXPECT_EQ(r.pane->sheet(), nullptr);
    EXPECT_EQ(r.selected(), std::vector<std::string>{"Standard"});
    EXPECT_EQ(r.names().back(), "Robot");
    ASSERT_NE(r.pane->undoOffer()->banner(), nullptr);
    EXPECT_TRUE(r.pane->undoOffer()->banner()->accessibleName().startsWith(
        QStringLiteral("Deleted \u201CPirate\u201D")));
    r.advance(3500ms);
    r.pane->undoOffer()->banner()->undoButton()->click();
    r.settle();
    EXPECT_EQ(r.names(), (std::vector<std::string>{"Standard", "Crisp", "Friendly", "Formal",
                                                   "Bullets", "Pirate", "Robot"}));
    EXPECT_EQ(r.selected(), std::vector<std::string>{"Pirate"});
    EXPECT_EQ(r.pane->undoOffer()->banner(), nullptr);
}

TEST(StylePane, DeletingAnotherStyleKeepsTheChoiceAndTheOfferEndsAfterFourSeconds) {
    StyleRig r;
    r.addStyle("Pirate", "Arr.");
    r.clickCard("Friendly");
    r.edit("Pirate")->deleteButton()->click();
    r.settle();
    EXPECT_EQ(r.selected(), std::vector<std::string>{"Friendly"});
    r.advance(4000ms);
    EXPECT_FALSE(r.model->lastDeleted());
    EXPECT_EQ(r.pane->undoOffer()->banner(), nullptr);
    r.model->undoDelete();
    r.settle();
    EXPECT_EQ(r.names().size(), 5u);
}

TEST(StylePane, ASecondDeletionKeepsItsOwnUndo) {
    StyleRig r;
    r.addStyle("Pirate", "Arr.");
    r.addStyle("Robot", "Beep.");
    r.edit("Pirate")->deleteButton()->click();
    r.settle();
    r.advance(2000ms);
    r.edit("Robot")->deleteButton()->click();
    r.settle();
    ASSERT_TRUE(r.model->lastDeleted());
    EXPECT_EQ(r.model->lastDeleted()->preset.name(), "Robot");
    r.advance(3000ms);
    ASSERT_NE(r.pane->undoOffer()->banner(), nullptr);
    r.pane->undoOffer()->banner()->undoButton()->click();
    r.settle();
    EXPECT_EQ(r.names().back(), "Robot");
}

TEST(StylePane, LeavingThePaneClearsTheUndoRecord) {
    StyleRig r;
    r.addStyle("Pirate", "Arr.");
    r.edit("Pirate")->deleteButton()->click();
    r.settle();
    ASSERT_TRUE(r.model->lastDeleted());
    r.pane->hide();
    r.settle();
    EXPECT_FALSE(r.model->lastDeleted());
}

TEST(StylePane, CardsAreReadWithTheirStateAndReachedByKeyboard) {
    StyleRig r;
    EXPECT_EQ(r.indexOf("Standard").data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Standard, selected. Punctuation + disfluency only. The safe "
                             "default."));
    QWidget* first = r.pane->findChild<QWidget*>(QStringLiteral("header.action"));
    const std::vector<QWidget*> reached = tabOrder(&r.window.root, first);
    EXPECT_NE(std::find(reached.begin(), reached.end(), r.pane->list()), reached.end());
    for (QWidget* w : reached) {
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(test::spoken(w).name.isEmpty()) << w->objectName().toStdString();
    }
    r.pane->list()->setCurrentIndex(r.indexOf("Formal"));
    QTest::keyClick(r.pane->list(), Qt::Key_F2);
    r.settle();
    ASSERT_NE(r.pane->sheet(), nullptr);
    EXPECT_EQ(r.pane->sheet()->nameField()->text(), QStringLiteral("Formal"));
}

} // namespace
} // namespace orlune::panetest
