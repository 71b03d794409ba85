// Pictures of the personalization panes in each state, light and dark, for people to look at:
// build/<preset>/panes/<scale>x/<appearance>/<pane>-<state>.png (run with QT_SCALE_FACTOR=2 for
// the doubled pixel ratio); a sheet's picture is the sheet alone. Each picture is checked to be
// drawn on the appearance's canvas colour.

#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneFeatures/Library/DictionaryViewModel.hpp"
#include "OrluneFeatures/Library/SnippetsViewModel.hpp"
#include "OrluneFeatures/Library/StyleViewModel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "Orlune_Vesk/Panes/Dictionary/DictionaryPaneView.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordFormSheet.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordListModel.hpp"
#include "Orlune_Vesk/Panes/Personalize/AudienceSearchBar.hpp"
#include "Orlune_Vesk/Panes/Personalize/PaneListView.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetFormSheet.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetListModel.hpp"
#include "Orlune_Vesk/Panes/Snippets/SnippetsListView.hpp"
#include "Orlune_Vesk/Panes/Styles/StyleFormSheet.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePaneView.hpp"
#include "Orlune_Vesk/Panes/Styles/StylePresetListModel.hpp"
#include "tests/Orlune_Vesk/Panes/Personalize/PaneRig.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <functional>

namespace orlune::panetest {
namespace {

struct Shot {
    const char* name;
    // Brings the rig's pane into the state; returns the widget to picture.
    std::function<QWidget*(PaneRig&, QWidget* pane)> reach;
};

QString folderFor(const QPixmap& shot, Appearance appearance) {
    const QString folder = QStringLiteral(ORLUNE_PANE_PICTURES "/%1x/%2")
                               .arg(shot.devicePixelRatio())
                               .arg(appearance == Appearance::dark ? "dark" : "light");
    QDir().mkpath(folder);
    return folder;
}

void save(QWidget* widget, Appearance appearance, const std::string& name) {
    const QPixmap shot = widget->grab();
    const QImage image = shot.toImage();
    EXPECT_EQ(image.pixelColor(2, image.height() / 2).rgb(),
              OrluneColors::background.resolve(appearance).rgb())
        << name;
    EXPECT_TRUE(
        shot.save(folderFor(shot, appearance) + "/" + QString::fromStdString(name) + ".png"));
}

template <class Pane, class Model>
void picture(const char* paneName, const std::vector<Shot>& shots,
             const std::function<std::shared_ptr<Model>(PaneRig&)>& makeModel) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Shot& shot : shots) {
            SCOPED_TRACE(shot.name);
            PaneRig r;
            KitEnvironment::setAppearance(&r.window.root, appearance);
            const std::shared_ptr<Model> model = makeModel(r);
            Pane* pane = r.mount(new Pane(model, &r.window.root));
            QWidget* target = shot.reach(r, pane);
            r.settle();
            if (target == pane) {
                save(target, appearance, std::string(paneName) + "-" + shot.name);
            } else {
                const QPixmap sheet = target->grab();
                EXPECT_TRUE(sheet.save(folderFor(sheet, appearance) + "/" + paneName + "-" +
                                       shot.name + ".png"));
            }
        }
    }
}

CustomWord word(std::string term, Scope scope, std::optional<std::string> soundsLike) {
    return CustomWord{Uuid::random(), std::move(term), std::move(soundsLike), scope,
                      Date::fromSecondsSinceReferenceDate(1000)};
}

TEST(PanePictures, Dictionary) {
    const auto withWords = [](PaneRig& r) {
        for (const CustomWord& w :
             {word("Acme", Scope::personal, "ack me"),
              word("Kubernetes", Scope::team, "cooper netties"),
              word("Siobhán", Scope::personal, "shiv awn"), word("Orlune", Scope::team, {})}) {
            r.await(r.store->upsertWord(w));
        }
        auto model = std::make_shared<DictionaryViewModel>(r.store, r.window.executor);
        r.await(model->load());
        return model;
    };
    const auto none = [](PaneRig& r) {
        return std::make_shared<DictionaryViewModel>(r.store, r.window.executor);
    };
    picture<DictionaryPaneView, DictionaryViewModel>(
        "dictionary", {{"empty", [](PaneRig&, QWidget* p) { return p; }}}, none);
    picture<DictionaryPaneView, DictionaryViewModel>(
        "dictionary",
        {
            {"words", [](PaneRig&, QWidget* p) { return p; }},
            {"sheet",
             [](PaneRig& r, QWidget* p) -> QWidget* {
                 auto* pane = static_cast<DictionaryPaneView*>(p);
                 pane->openAddSheet();
                 r.settle();
                 type(pane->sheet()->termField(), "acme");
                 return pane->sheet();
             }},
            {"focused-row",
             [](PaneRig& r, QWidget* p) -> QWidget* {
                 auto* pane = static_cast<DictionaryPaneView*>(p);
                 pane->list()->setFocus(Qt::TabFocusReason);
                 pane->list()->setCurrentIndex(pane->rows()->index(1));
                 r.settle();
                 return p;
             }},
            {"undo",
             [](PaneRig& r, QWidget* p) -> QWidget* {
                 auto* pane = static_cast<DictionaryPaneView*>(p);
                 pane->deleteWord(pane->rows()->words().front());
                 r.settle();
                 return p;
             }},
            {"no-matches",
             [](PaneRig& r, QWidget* p) -> QWidget* {
                 auto* pane = static_cast<DictionaryPaneView*>(p);
                 type(pane->filterBar()->searchField()->field(), "zebra");
                 r.settle();
                 return p;
             }},
        },
        withWords);
}

TEST(PanePictures, Snippets) {
    const auto withSnippets = [](PaneRig& r) {
        const std::vector<Snippet> snippets{
            Snippet(Uuid::random(), "/email", "jo@example.org", Scope::personal,
                    Date::fromSecondsSinceReferenceDate(1)),
            Snippet(Uuid::random(), "/sig",
                    "Best regards,\nJo Lindqvist\nOrlune studio, 12 Harbour Street, Leith",
                    Scope::team, Date::fromSecondsSinceReferenceDate(2)),
            Snippet(Uuid::random(), "/standup",
                    "Yesterday: shipped the import banner. Today: the dictionary pane. "
                    "Blockers: none.",
                    Scope::team, Date::fromSecondsSinceReferenceDate(3)),
        };
        for (const Snippet& s : snippets) {
            r.await(r.store->upsertSnippet(s));
        }
        auto model = std::make_shared<SnippetsViewModel>(r.store, r.window.executor);
        r.await(model->load());
        return model;
    };
    const auto none = [](PaneRig& r) {
        return std::make_shared<SnippetsViewModel>(r.store, r.window.executor);
    };
    picture<SnippetsListView, SnippetsViewModel>(
        "snippets", {{"empty", [](PaneRig&, QWidget* p) { return p; }}}, none);
    picture<SnippetsListView, SnippetsViewModel>(
        "snippets",
        {
            {"cards", [](PaneRig&, QWidget* p) { return p; }},
            {"sheet",
             [](PaneRig& r, QWidget* p) -> QWidget* {
                 auto* pane = static_cast<SnippetsListView*>(p);
                 pane->openAddSheet();
                 r.settle();
                 type(pane->sheet()->shortcutField(), "/EMAIL");
                 return pane->sheet();
             }},
            {"undo",
             [](PaneRig& r, QWidget* p) -> QWidget* {
                 auto* pane = static_cast<SnippetsListView*>(p);
                 pane->deleteSnippet(pane->cards()->snippets().front());
                 r.settle();
                 return p;
             }},
            {"no-matches",
             [](PaneRig& r, QWidget* p) -> QWidget* {
                 auto* pane = static_cast<SnippetsListView*>(p);
                 type(pane->filterBar()->searchField()->field(), "zebra");
                 r.settle();
                 return p;
             }},
        },
        withSnippets);
}

TEST(PanePictures, Styles) {
    const auto styles = [](PaneRig& r) {
        auto model = std::make_shared<StyleViewModel>(
            std::make_shared<JsonFileSettingsStore>(r.folder.path() / "settings.json"),
            StylePreset::builtIns());
        model->setInstruction(StylePreset::friendly(),
                              std::string("Warm and brief, like a note to a neighbour."));
        model->addCustom("Pirate", std::string("Talk like a pirate, but keep every fact."));
        model->select(StylePreset::crisp());
        return model;
    };
    picture<StylePaneView, StyleViewModel>(
        "style",
        {
            {"cards", [](PaneRig&, QWidget* p) { return p; }},
            {"sheet",
             [](PaneRig& r, QWidget* p) -> QWidget* {
                 auto* pane = static_cast<StylePaneView*>(p);
                 pane->openEditSheet(pane->cards()->cards()[2].preset);
                 r.settle();
                 return pane->sheet();
             }},
            {"undo",
             [](PaneRig& r, QWidget* p) -> QWidget* {
                 auto* pane = static_cast<StylePaneView*>(p);
                 pane->openEditSheet(pane->cards()->cards().back().preset);
                 r.settle();
                 pane->sheet()->deleteButton()->click();
                 r.settle();
                 return p;
             }},
        },
        styles);
}

} // namespace
} // namespace orlune::panetest
