#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneFeatures/Library/DictionaryViewModel.hpp"
#include "OrluneFeatures/Library/SnippetsViewModel.hpp"
#include "OrluneFeatures/Library/StyleViewModel.hpp"
#include "Orlune_Vesk/Panes/Dictionary/DictionaryPaneView.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordFormSheet.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetFormSheet.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetsListView.hpp"
#include "Orlune_Vesk/Panes/Styles/StyleFormSheet.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePaneView.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePresetListModel.hpp"
#include "tests/Orlune_Vesk/Panes/Personalize/PaneRig.hpp"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <set>

namespace orlune::panetest {
namespace {

// Tab from the sheet's first field goes round every control of the sheet, each named for a
// screen reader and identified; `expected` are the identifiers that must be among them.
void expectTabReachesNamedControls(PaneRig& r, QDialog* sheet, QWidget* first,
                                   const std::set<QString>& expected) {
    ASSERT_NE(sheet, nullptr);
    QApplication::setActiveWindow(sheet);
    r.settle();
    std::set<QString> reached;
    for (QWidget* w : tabOrder(sheet, first)) {
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(test::spoken(w).name.isEmpty()) << w->objectName().toStdString();
        reached.insert(w->objectName());
    }
    for (const QString& id : expected) {
        EXPECT_TRUE(reached.count(id)) << id.toStdString();
    }
}

TEST(PaneSheets, DictionarySheetControlsAreReachedByTab) {
    PaneRig r;
    auto model = std::make_shared<DictionaryViewModel>(r.store, r.window.executor);
    auto* pane = r.mount(new DictionaryPaneView(model, &r.window.root));
    pane->openAddSheet();
    r.settle();
    WordFormSheet* sheet = pane->sheet();
    type(sheet->termField(), "Acme");
    expectTabReachesNamedControls(r, sheet, sheet->termField(),
                                  {"dictionary.sheet.term", "dictionary.sheet.soundsLike",
                                   // The scope is one radio group: its chosen option's stop.
                                   "dictionary.sheet.scope.personal", "dictionary.sheet.cancel",
                                   "dictionary.sheet.save"});
}

TEST(PaneSheets, SnippetSheetControlsAreReachedByTab) {
    PaneRig r;
    auto model = std::make_shared<SnippetsViewModel>(r.store, r.window.executor);
    auto* pane = r.mount(new SnippetsListView(model, &r.window.root));
    pane->openAddSheet();
    r.settle();
    SnippetFormSheet* sheet = pane->sheet();
    type(sheet->shortcutField(), "/sig");
    QTest::keyClicks(sheet->expansionField(), "Best");
    expectTabReachesNamedControls(r, sheet, sheet->shortcutField(),
                                  {"snippets.sheet.shortcut", "snippets.sheet.expansion",
                                   "snippets.sheet.scope.personal", "snippets.sheet.cancel",
                                   "snippets.sheet.save"});
}

TEST(PaneSheets, StyleEditSheetControlsAreReachedByTab) {
    PaneRig r;
    auto model = std::make_shared<StyleViewModel>(
        std::make_shared<JsonFileSettingsStore>(r.folder.path() / "settings.json"),
        StylePreset::builtIns());
    model->addCustom("Pirate", std::string("Arr."));
    auto* pane = r.mount(new StylePaneView(model, &r.window.root));
    pane->openEditSheet(pane->cards()->cards().back().preset);
    r.settle();
    StyleFormSheet* sheet = pane->sheet();
    expectTabReachesNamedControls(
        r, sheet, sheet->instructionField(),
        {"style.sheet.prompt", "style.sheet.delete", "style.sheet.cancel", "style.sheet.save"});
}

} // namespace
} // namespace orlune::panetest
