#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/Subscription.hpp"
#include "Orlune_Vesk/MainWindow/Pane.hpp"
#include "Orlune_Vesk/MainWindow/PaneRegistry.hpp"
#include "Orlune_Vesk/MainWindow/RecordingSheet.hpp"
#include "Orlune_Vesk/Panes/PaneContext.hpp"
#include "Orlune_Vesk/Permissions/PrivacySettings.hpp"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace orlune {

class DesktopAppModel;
class DictationPermissionMonitor;
class DictationSession;
class NoticesColumn;
class QuickDictationController;
class RecordingSheet;
class Sidebar;

// The application's main window, titled "Orlune": the sidebar of the six panes in their three
// sections beside the selected pane, with the notices column over the top-trailing corner.
// History is selected at first. The pane changes only through the sidebar, the settings route
// (the root model's openSettingsPane, and the OpenReshapeSettingsAction installed on the
// window for every view inside it) and selectPane(); each selection builds the pane's view
// anew from the registry, discarding the previous one with its view state. A pane the registry
// does not mount shows its empty state. Closing the window discards the pane's view and leaves
// the application running; showing it again builds it anew. At least 880 × 560.
//
// Each time it is shown it awaits the workspace's load and refreshes the permission (again on
// every change of the speech engine). GUI thread; the models outlive the window.
class MainWindowView final : public QMainWindow {
    Q_OBJECT

public:
    struct Inputs {
        std::shared_ptr<DesktopAppModel> model;
        std::shared_ptr<QuickDictationController> controller;
        std::shared_ptr<DictationPermissionMonitor> permissions;
        PrivacySettings privacySettings;
        // The executor the window and its panes run on; the main executor when null.
        Executor* executor = nullptr;
        // The global shortcut's grab, released while the settings record a new shortcut.
        std::function<void()> pauseShortcut;
        std::function<void()> resumeShortcut;
        // The person closed the window (its title bar, Ctrl+W); the application decides what
        // that means for it.
        std::function<void()> closed;
        // The application's commands the window's keys reach: "Import Audio File…"
        // (Ctrl+Shift+I, while canImport says so) and "Quit Orlune" (Ctrl+Q); none: the key
        // does nothing.
        std::function<void()> importAudio;
        std::function<bool()> canImport;
        std::function<void()> quit;
    };

    explicit MainWindowView(Inputs inputs, PaneRegistry registry = PaneRegistry::standard(),
                            QWidget* parent = nullptr);
    ~MainWindowView() override;

    Pane pane() const { return pane_; }
    // Shows `pane` (the same pane again changes nothing).
    void selectPane(Pane pane);

    // The shown pane's view; null while the window is closed.
    QWidget* paneView() const { return paneView_; }
    Sidebar* sidebar() const { return sidebar_; }
    NoticesColumn* notices() const { return notices_; }
    const PaneContext& paneContext() const { return context_; }
    // The recording sheet of a new dictation while it is open.
    RecordingSheet* recordingSheet() const { return recordingSheet_; }

    // The window's new-dictation action: opens the recording sheet and starts a dictation in
    // it. While a take of the shared controller runs (the tray's, the shortcut's), the user is
    // asked whether to finish it instead; it is never discarded for the new one. With the sheet
    // open, brings it forward.
    void newDictation();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void addCommands();
    void recordingSheetClosed();
    void askAboutRunningTake();
    void buildPane();
    void discardPane();
    void startUp();
    void refreshPermission();
    void refreshFooter();
    Executor& executor() const;

    Inputs inputs_;
    PaneRegistry registry_;
    PaneContext context_;
    Pane pane_ = Pane::history;
    Sidebar* sidebar_;
    QWidget* detail_;
    QVBoxLayout* detailLayout_;
    QPointer<QWidget> paneView_;
    NoticesColumn* notices_;
    QPointer<RecordingSheet> recordingSheet_;
    // The take the sheet started; closing the sheet cancels only that one.
    std::shared_ptr<DictationSession> sheetSession_;
    std::vector<Subscription> observations_;
    std::optional<Handle<void>> startUp_;
};

} // namespace orlune
