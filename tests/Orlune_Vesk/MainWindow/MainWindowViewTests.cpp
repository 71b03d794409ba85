// The main window over the real root model: the sidebar's sections and rows, switching panes
// by click and keyboard, the settings route, panes not mounted yet, closing and reopening, and
// the notices column with an import running.

#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"
#include "Orlune_Vesk/MainWindow/NoticesColumn.hpp"
#include "Orlune_Vesk/MainWindow/Sidebar.hpp"
#include "Orlune_Vesk/MainWindow/SidebarModel.hpp"
#include "Orlune_Vesk/MainWindow/UnmountedPane.hpp"
#include "Orlune_Vesk/Permissions/PermissionNotice.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <map>

namespace orlune::windowtest {
namespace {

// A registry whose panes are plain widgets named for their pane, counting how often each
// was built.
struct CountingPanes {
    std::shared_ptr<std::map<Pane, int>> builds = std::make_shared<std::map<Pane, int>>();

    PaneRegistry registry(std::vector<Pane> mounted = {kAllPanes.begin(), kAllPanes.end()}) const {
        PaneRegistry r;
        for (const Pane pane : mounted) {
            r.mount(pane, [builds = builds, pane](const PaneContext&, QWidget* parent) {
                ++(*builds)[pane];
                auto* view = new QWidget(parent);
                const std::string_view raw = rawValue(pane);
                view->setObjectName(QString::fromUtf8(raw.data(), qsizetype(raw.size())));
                return view;
            });
        }
        return r;
    }
};

QStringList sidebarTexts(const MainWindowView& window) {
    QStringList texts;
    const SidebarModel* model = window.sidebar()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        texts << model->index(row).data().toString();
    }
    return texts;
}

std::optional<Pane> selectedRow(const MainWindowView& window) {
    const QModelIndexList selected = window.sidebar()->list()->selectionModel()->selectedIndexes();
    if (selected.size() != 1) {
        return std::nullopt;
    }
    return window.sidebar()->model()->paneAt(selected.front());
}

void clickRow(WindowRig& rig, Pane pane) {
    QListView* list = rig.window->sidebar()->list();
    const QRect row = list->visualRect(rig.window->sidebar()->model()->indexOf(pane));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    rig.settle();
}

TEST(PaneValues, RawValuesTitlesAndGroups) {
    struct Row {
        Pane pane;
        const char* raw;
        const char* title;
        PaneGroup group;
    };
    const Row rows[] = {
        {Pane::history, "history", "History", PaneGroup::library},
        {Pane::snippets, "snippets", "Snippets", PaneGroup::personalize},
        {Pane::dictionary, "dictionary", "Dictionary", PaneGroup::personalize},
        {Pane::style, "style", "Style", PaneGroup::personalize},
        {Pane::notes, "notes", "Notes", PaneGroup::library},
        {Pane::settings, "settings", "Settings", PaneGroup::app},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(rawValue(row.pane), row.raw);
        EXPECT_EQ(title(row.pane), row.title);
        EXPECT_EQ(group(row.pane), row.group);
        EXPECT_EQ(fromRaw<Pane>(row.raw), row.pane);
    }
    // Exactly the six raw values: no titles, no other spelling.
    for (const char* other : {"History", "", "home", "setting", "notes "}) {
        EXPECT_EQ(fromRaw<Pane>(other), std::nullopt) << other;
    }
}

TEST(MainWindowShell, ASidebarOfSixPanesInThreeSectionsWithHistorySelected) {
    WindowRig rig;
    CountingPanes panes;
    MainWindowView& window = rig.open(panes.registry());
    EXPECT_EQ(window.windowTitle(), "Orlune");
    EXPECT_GE(window.minimumWidth(), 880);
    EXPECT_GE(window.minimumHeight(), 560);
    EXPECT_EQ(sidebarTexts(window),
              (QStringList{"Library", "History", "Notes", "Personalize", "Style", "Dictionary",
                           "Snippets", "App", "Settings"}));
    // The section headers cannot be chosen.
    const SidebarModel* model = window.sidebar()->model();
    for (const int header : {0, 3, 7}) {
        EXPECT_EQ(model->flags(model->index(header)), Qt::NoItemFlags) << header;
    }
    EXPECT_EQ(window.pane(), Pane::history);
    EXPECT_EQ(selectedRow(window), Pane::history);
    ASSERT_NE(window.paneView(), nullptr);
    EXPECT_EQ(window.paneView()->objectName(), "history");
    // Selected once, by the list's selection, not again in a description.
    EXPECT_FALSE(model->indexOf(Pane::history).data(Qt::AccessibleDescriptionRole).isValid());
    EXPECT_FALSE(model->indexOf(Pane::notes).data(Qt::AccessibleDescriptionRole).isValid());
    // The footer names the speech engine that serves takes.
    EXPECT_EQ(window.sidebar()->footerText()->text(),
              rig.model->hasSupportedEngine()
                  ? QString::fromStdString(rig.model->settings().speechEngineName())
                  : QStringLiteral("Demo engine"));
}

TEST(MainWindowShell, AClickOrTheArrowKeysSwitchPanesAndEachSwitchBuildsTheViewAnew) {
    WindowRig rig;
    CountingPanes panes;
    MainWindowView& window = rig.open(panes.registry());
    QPointer<QWidget> history = window.paneView();

    clickRow(rig, Pane::notes);
    EXPECT_EQ(window.pane(), Pane::notes);
    EXPECT_EQ(window.paneView()->objectName(), "notes");
    // Switching discards the previous pane's view.
    EXPECT_TRUE(history.isNull());

    // The keyboard steps over the section headers.
    QListView* list = window.sidebar()->list();
    list->setFocus();
    struct Step {
        Qt::Key key;
        Pane expected;
    };
    for (const Step step : {Step{Qt::Key_Down, Pane::style}, Step{Qt::Key_Down, Pane::dictionary},
                            Step{Qt::Key_Up, Pane::style}, Step{Qt::Key_Up, Pane::notes},
                            Step{Qt::Key_End, Pane::settings}, Step{Qt::Key_Home, Pane::history}}) {
        QTest::keyClick(list, step.key);
        rig.settle();
        EXPECT_EQ(window.pane(), step.expected) << step.key;
        EXPECT_EQ(selectedRow(window), step.expected);
    }
    EXPECT_EQ((*panes.builds)[Pane::history], 2);
    EXPECT_EQ((*panes.builds)[Pane::style], 2);

    // The same pane again builds nothing.
    window.selectPane(Pane::history);
    EXPECT_EQ((*panes.builds)[Pane::history], 2);
}

TEST(MainWindowShell, ClearingTheSidebarSelectionIsIgnored) {
    WindowRig rig;
    CountingPanes panes;
    MainWindowView& window = rig.open(panes.registry());
    clickRow(rig, Pane::style);
    window.sidebar()->list()->clearSelection();
    rig.settle();
    EXPECT_EQ(window.pane(), Pane::style);
    EXPECT_EQ(selectedRow(window), Pane::style);
    EXPECT_EQ(window.paneView()->objectName(), "style");
}

TEST(MainWindowShell, APaneNotMountedShowsItsEmptyStateInsteadOfNothing) {
    WindowRig rig;
    CountingPanes panes;
    MainWindowView& window = rig.open(panes.registry({Pane::history}));
    for (const Pane pane :
         {Pane::notes, Pane::style, Pane::dictionary, Pane::snippets, Pane::settings}) {
        clickRow(rig, pane);
        auto* unmounted = qobject_cast<UnmountedPane*>(window.paneView());
        ASSERT_NE(unmounted, nullptr) << rawValue(pane);
        EXPECT_TRUE(unmounted->isVisible());
        EXPECT_NE(unmounted->findChild<EmptyStateView*>(), nullptr);
    }
    clickRow(rig, Pane::history);
    EXPECT_EQ(window.paneView()->objectName(), "history");
}

TEST(MainWindowShell, TheRootModelsSignalAndTheReshapeSettingsActionSelectSettings) {
    WindowRig rig;
    CountingPanes panes;
    MainWindowView& window = rig.open(panes.registry());
    clickRow(rig, Pane::notes);

    // What the tray's "Open Settings…" posts.
    rig.model->postOpenSettingsPane();
    rig.settle();
    EXPECT_EQ(window.pane(), Pane::settings);
    EXPECT_EQ(selectedRow(window), Pane::settings);
    EXPECT_EQ(window.paneView()->objectName(), "settings");

    // Any view inside the window finds the action that leads to the settings.
    clickRow(rig, Pane::history);
    const std::optional<OpenReshapeSettingsAction> action =
        OpenReshapeSettingsAction::find(window.paneView());
    ASSERT_TRUE(action.has_value());
    (*action)();
    rig.settle();
    EXPECT_EQ(window.pane(), Pane::settings);
    EXPECT_EQ(selectedRow(window), Pane::settings);
}

TEST(MainWindowShell, ClosingTheWindowEndsThePaneAndOpeningItAgainBuildsItAnew) {
    WindowRig rig;
    CountingPanes panes;
    MainWindowView& window = rig.open(panes.registry());
    clickRow(rig, Pane::dictionary);
    QPointer<QWidget> view = window.paneView();
    window.close();
    rig.settle();
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(window.paneView(), nullptr);
    // The route still selects while closed; the pane is built once the window shows.
    rig.model->postOpenSettingsPane();
    rig.settle();
    EXPECT_EQ(window.paneView(), nullptr);
    window.show();
    rig.settle();
    EXPECT_EQ(window.pane(), Pane::settings);
    ASSERT_NE(window.paneView(), nullptr);
    EXPECT_EQ(window.paneView()->objectName(), "settings");
    EXPECT_EQ((*panes.builds)[Pane::dictionary], 1);
}

TEST(MainWindowShell, ShowingTheWindowAndChangingTheEngineRefreshThePermission) {
    WindowRig rig;
    // An undetermined permission is asked for on every refresh with the request flag.
    rig.current = DictationPermission::undetermined;
    CountingPanes panes;
    rig.open(panes.registry());
    const int afterShow = rig.permissionRefreshes;
    EXPECT_GE(afterShow, 1);
    const SpeechEngineKind other = rig.model->settings().speechEngine() == SpeechEngineKind::online
                                       ? SpeechEngineKind::appleSpeechAnalyzer
                                       : SpeechEngineKind::online;
    rig.model->settings().setSpeechEngine(other);
    rig.settle();
    EXPECT_EQ(rig.permissionRefreshes, afterShow + 1);
}

TEST(NoticesColumnInWindow, AnImportShowsItsProgressThenItsOutcomeUntilDismissed) {
    WindowRig rig;
    CountingPanes panes;
    MainWindowView& window = rig.open(panes.registry());
    NoticesColumn* notices = window.notices();
    EXPECT_FALSE(notices->isVisible());
    EXPECT_EQ(notices->importBanner(), nullptr);

    rig.model->setAudioImportStatus(AudioImportStatus::importing(3));
    rig.settle();
    ASSERT_NE(notices->importBanner(), nullptr);
    EXPECT_TRUE(notices->isVisible());
    EXPECT_EQ(notices->shownImport()->title, "Importing 3 recordings");
    // No action while it runs: nothing to cancel here, and nothing to dismiss.
    EXPECT_EQ(notices->importBanner()->button(), nullptr);
    // Over the panes, in the top-trailing corner, at most 560 wide.
    const QRect area = window.centralWidget()->rect();
    EXPECT_EQ(notices->geometry().top(), 16);
    EXPECT_EQ(notices->geometry().right(), area.right() - 118);
    EXPECT_LE(notices->width(), 560);

    rig.model->setAudioImportStatus(AudioImportStatus::finished({2, 1}));
    rig.settle();
    ASSERT_NE(notices->importBanner(), nullptr);
    EXPECT_EQ(notices->shownImport()->title, "Import finished with issues");
    OrluneButton* dismiss = notices->importBanner()->button();
    ASSERT_NE(dismiss, nullptr);
    test::pressAccessibly(dismiss);
    rig.settle();
    EXPECT_EQ(rig.model->audioImportStatus(), AudioImportStatus{});
    EXPECT_EQ(notices->importBanner(), nullptr);
    EXPECT_FALSE(notices->isVisible());
}

TEST(NoticesColumnInWindow, ADeniedMicrophoneStandsAboveTheImportBanner) {
    WindowRig rig;
    CountingPanes panes;
    MainWindowView& window = rig.open(panes.registry());
    rig.model->setAudioImportStatus(AudioImportStatus::importing(1));
    rig.current = DictationPermission::microphoneDenied;
    spawn(rig.main, rig.monitor->refresh(false));
    rig.settle();
    NoticesColumn* notices = window.notices();
    ASSERT_NE(notices->permissionNotice()->banner(), nullptr);
    ASSERT_NE(notices->importBanner(), nullptr);
    const QRect notice = notices->permissionNotice()->geometry();
    const QRect banner = notices->importBanner()->geometry();
    EXPECT_EQ(banner.top() - notice.bottom() - 1, 12);

    // The permission comes back: only the banner stays.
    rig.current = DictationPermission::authorized;
    spawn(rig.main, rig.monitor->refresh(false));
    rig.settle();
    EXPECT_FALSE(notices->permissionNotice()->isVisible());
    EXPECT_TRUE(notices->isVisible());
}

// The desktop's keys for the window's commands: Ctrl+, the settings, Ctrl+Shift+I the tray
// menu's import (only while an import can start), Ctrl+Q quit, Ctrl+W close.
TEST(MainWindowShell, TheWindowsKeysReachItsCommands) {
    WindowRig rig;
    MainWindowView& window = rig.open();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    rig.settle();
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    rig.settle();
    EXPECT_EQ(window.pane(), Pane::settings);
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.imports, 1);
    rig.importAllowed = false;
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.imports, 1) << "no import while one cannot start";
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(rig.quits, 1);
    EXPECT_EQ(rig.closes, 0);
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    rig.settle();
    EXPECT_EQ(rig.closes, 1);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace orlune::windowtest
