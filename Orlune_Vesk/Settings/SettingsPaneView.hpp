#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/Folder.hpp"
#include "OrluneFeatures/Settings/SettingsDestination.hpp"
#include "OrluneFeatures/Settings/SettingsLanding.hpp"
#include "OrluneFeatures/Workspace/SavedAudioSummary.hpp"
#include "Orlune_Vesk/Delivery/AccessibilitySwitch.hpp"
#include "Orlune_Vesk/Permissions/PrivacySettings.hpp"
#include "Orlune_Vesk/Settings/HotKeyRecorder.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orlune {

class AppleAccountViewModel;
class DictationPermissionMonitor;
class FolderPicker;
class FoldersViewModel;
class OnlineCleanupSettings;
class SettingsViewModel;

// What the settings pane is built from: the settings model and the objects and actions its
// pages read and call. Only `model` is required; whatever is absent shows nothing.
struct SettingsPaneInputs {
    std::shared_ptr<SettingsViewModel> model;
    // The microphone and speech permission of the dictation page.
    std::shared_ptr<DictationPermissionMonitor> permissions;
    // The saved recordings: their size text and whether any exist, its change, and the clear.
    std::function<SavedAudioSummary()> savedAudioSummary;
    std::function<Subscription(std::function<void()>)> observeSavedAudio;
    std::function<void()> onClearAudio;
    // Opens the "How cleanup works" sheet over `pane`, which closes it when it goes.
    std::function<void(QWidget* pane)> onOpenCleanupInfo;
    // The account page's model (the application gives the workspace's where the desktop can
    // sign in); when absent the landing has no account row.
    std::shared_ptr<AppleAccountViewModel> account;
    // Notes are synced to other machines (note sync); the privacy page says where data lives.
    bool noteSyncEnabled = false;
    // The library's folders: the summaries and the default-folder picker.
    std::shared_ptr<FoldersViewModel> folders;
    // Whether text can be delivered into other applications (DesktopAccess), and the consented
    // switch of the desktop's accessibility.
    std::function<bool()> accessibilityTrusted;
    std::function<Task<AccessibilitySwitch::Result>(QWidget* parent)> requestAccessibility;
    // Whether the desktop's accessibility is on, and the consented way back: while it is on,
    // the row that turns it on says that every program can read the fields, and offers this.
    std::function<Task<bool>()> accessibilityEnabled;
    std::function<Task<AccessibilitySwitch::Result>(QWidget* parent)> turnOffAccessibility;
    // What fixes a denied microphone on this desktop (the sound settings).
    PrivacySettings privacySettings = PrivacySettings::none();
    // The registered global shortcut, released while the recorder listens.
    ShortcutGrabPause shortcutGrab;
    // Where the pane opens, and the row it scrolls to (a prepared launch state).
    std::optional<SettingsLanding> landing;
    // The provider and account sections, built by their own owners into the pages; a section
    // that is absent leaves its place empty.
    struct Sections {
        std::function<QWidget*(QWidget* parent)> onlineTranscription;
        std::function<QWidget*(QWidget* parent)> onlinePolishing;
        std::function<QWidget*(QWidget* parent)> imageGeneration;
        std::function<QWidget*(QWidget* parent)> account;
    } sections;
    // Opens the legal links; the default browser when absent.
    SettingsLinkRow::Opener openLink;
};

// The settings pane of the main window: a landing that lists the settings pages in groups, and
// one page at a time pushed over it with a way back (the back button, Alt+Left, Escape). Every
// change is written at once through the settings model; there is no apply step. The pages
// follow the models they read: a change rebuilds the page shown (once per turn of the event
// loop, keeping the focused control and the scroll position), and nothing is rebuilt while the
// pane is hidden. Identifiers begin with "mac.settings.". GUI thread.
class SettingsPaneView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Settings";

    explicit SettingsPaneView(SettingsPaneInputs inputs, QWidget* parent = nullptr);
    ~SettingsPaneView() override;

    // Pushes a page (in place of one shown) / returns to the landing.
    void open(SettingsDestination destination);
    void goBack();
    // The page shown; none on the landing.
    std::optional<SettingsDestination> destination() const { return destination_; }

    // The landing's content and the shown page's content (the scaffold's column).
    QWidget* landingContent() const { return landingContent_; }
    QWidget* pageContent() const { return pageContent_; }
    QScrollArea* pageScroll() const { return pageScroll_; }
    // Rebuilds at once what a change would rebuild on the next turn of the loop.
    void refreshNow();

    bool accessibilityTrusted() const { return accessibilityTrusted_; }
    // The open dialogs, or null.
    QMessageBox* meteredDownloadDialog() const { return meteredDialog_; }
    QMessageBox* clearAudioDialog() const { return clearAudioDialog_; }
    QDialog* folderSheet() const { return folderSheet_; }
    FolderPicker* folderPicker() const { return folderPicker_; }
    HotKeyRecorder* recorder() const { return recorder_.get(); }

    // The message of the "Clear saved audio?" alert for a size text.
    static QString clearAudioMessage(const QString& sizeText);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // --- The scaffold and the landing -----------------------------------------------------
    QWidget* makeScaffold(const QString& title, bool withBack, QVBoxLayout*& content);
    void buildLanding();
    void buildPage();
    void scheduleRefresh();
    // The landing's anchor, scrolled to on the next turn (the bottom of a test row, else the
    // top); again after every rebuild, so a test's outcome keeps its row in sight.
    void scrollToAnchor();
    void scrollToAnchorNow();
    void leavePage();

    // --- The pages (each in a file of its own) ---------------------------------------------
    void buildDictationPage(QVBoxLayout* content);
    QWidget* permissionRow(QWidget* parent);
    void buildPolishingPage(QVBoxLayout* content);
    void buildShortcutPage(QVBoxLayout* content);
    QWidget* accessibilityRow(QWidget* parent);
    void buildLibraryPage(QVBoxLayout* content);
    void showFolderPicker();
    void updateFolderPicker();
    void buildPrivacyPage(QVBoxLayout* content);
    void showClearAudioConfirmation();

    // --- Model follow-up -------------------------------------------------------------------
    void observeModels();
    void showMeteredPrompt();
    void refreshAccessibilityTrust();
    static Task<void> appear(QPointer<SettingsPaneView> pane,
                             std::shared_ptr<SettingsViewModel> model);
    static Task<void> askAccessibility(QPointer<SettingsPaneView> pane);
    static Task<void> askTurningAccessibilityOff(QPointer<SettingsPaneView> pane);
    static Task<void> readAccessibilityEnabled(QPointer<SettingsPaneView> pane);
    SavedAudioSummary savedAudio() const;
    std::vector<Folder> folderList() const;

    SettingsPaneInputs inputs_;
    std::shared_ptr<OnlineCleanupSettings> onlineCleanup_;
    std::optional<SettingsDestination> destination_;
    bool accessibilityTrusted_ = false;
    bool accessibilityEnabled_ = false;
    bool refreshQueued_ = false;
    bool anchorScrollQueued_ = false;
    bool dirty_ = false;
    bool appeared_ = false;
    bool landingApplied_ = false;
    QStackedWidget* stack_;
    QScrollArea* landingScroll_;
    QScrollArea* pageScroll_;
    QWidget* landingContent_ = nullptr;
    QWidget* pageContent_ = nullptr;
    QPointer<QMessageBox> meteredDialog_;
    QPointer<QMessageBox> clearAudioDialog_;
    QPointer<QDialog> folderSheet_;
    FolderPicker* folderPicker_ = nullptr;
    // The shortcut page's recorder: made when the recorder row appears, dropped when the
    // shortcut is switched off or the page is left; it outlives the rebuilds of the row.
    std::unique_ptr<HotKeyRecorder> recorder_;
    std::vector<Subscription> observations_;
};

} // namespace orlune
