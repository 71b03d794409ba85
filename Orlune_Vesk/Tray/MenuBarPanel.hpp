#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/Subscription.hpp"
#include "Orlune_Vesk/Permissions/PrivacySettings.hpp"
#include "Orlune_Vesk/Tray/MenuBarPanelContent.hpp"
#include "Orlune_Vesk/Tray/MenuBarReshapeSection.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;

namespace orlune {

class DictationPermissionMonitor;
class IconTitleLabel;
class KitCard;
class KitLabel;
class KitTextButton;
class MenuBarActionButton;
class MenuBarNoticeCard;
class MenuBarRecordButton;
class MenuBarStatusPill;
class PermissionNotice;
class QuickDictationController;
class Transforming;

// The content of the tray's panel: start and finish an in-app dictation ("Dictate, then
// copy": its result waits in the panel and is never typed into another application), follow
// its progress, read its result or what went wrong, copy it, paste it into the application
// that had the focus, reshape it, open the main window or quit. Every action goes to the
// quick-dictation controller; the panel keeps nothing of its own but the reshape section it
// shows. It follows the controller, the settings and the permission monitor, and shows what
// MenuBarPanelContent derives from them.
//
// From the top, 368 points wide and padded 22 on the window's canvas: a scroll area (its
// height from the screens' available heights) holding the header ("Orlune" and the status
// pill), the permission notice, the record button, the shortcut hint and the message area
// (the failure alone, else the engine notice, the result, the reshape section, the cleanup
// summary, the delivery status line and the accessibility notice); then Copy and Paste while
// there is a result, a divider, and "Open Orlune" and "Quit".
//
// Showing the panel refreshes the permission (asking for one still undetermined), and so does
// the application becoming active. GUI thread; the controller and the monitor outlive it.
class MenuBarPanel final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // Required.
        std::shared_ptr<DictationPermissionMonitor> permissions;
        // Whether the selected speech engine can run here; asked when the engine changes and
        // when the panel shows. True when absent.
        std::function<bool()> usesLiveEngine;
        // The display name of the audio input in use; asked when the inputs or the choice
        // change and when the panel shows. None when absent.
        std::function<std::optional<std::string>()> activeMicName;
        // Brings up the main window; without it there is no "Open Orlune".
        std::function<void()> onOpenWindow;
        // The application's quit.
        std::function<void()> onQuit;
        // Turns the desktop's accessibility on (asking first); without it the accessibility
        // notice offers no button.
        std::function<void()> requestAccessibility;
        // What the permission notice and a permission failure offer to open.
        PrivacySettings privacySettings = PrivacySettings::desktop();
        // A new reshape runner for each reshape section; without it there is no reshape
        // section.
        std::function<std::shared_ptr<Transforming>()> makeTransformer;
        // The available heights of every screen; QScreen's when absent.
        std::function<std::vector<double>()> screenHeights;
    };

    static constexpr int kWidth = 368;
    static constexpr int kPadding = 22;
    static constexpr int kSpacing = 16;

    static constexpr const char* kAccessibilityTitle =
        "Copied \u2014 auto-paste needs Accessibility";
    static constexpr const char* kAccessibilityMessage =
        "Turn on the desktop's accessibility (system settings \u25B8 Accessibility) to paste "
        "dictation into other apps automatically. Your text is already copied \u2014 paste it "
        "with Ctrl+V.";
    static constexpr const char* kAccessibilityAction = "Turn On Accessibility";
    static constexpr const char* kPasteHelp =
        "Return to the captured app and paste only if its original field is unchanged.";

    MenuBarPanel(std::shared_ptr<QuickDictationController> controller, Options options,
                 QWidget* parent = nullptr);
    ~MenuBarPanel() override;

    // Reads the controller, the settings and the permission again and shows the result.
    void refresh();
    const MenuBarPanelContent& content() const { return content_; }

    // What the result actions do: Copy writes the result to the clipboard of this panel's
    // ShareServices, Paste hands it to the controller; each reads the result again and does
    // nothing once it is gone.
    void copyResult();
    void pasteResult();

    // The parts, for tests and the window.
    QScrollArea* scrollArea() const { return scroll_; }
    MenuBarStatusPill* statusPill() const { return pill_; }
    PermissionNotice* permissionNotice() const { return permissionNotice_; }
    MenuBarRecordButton* recordButton() const { return record_; }
    KitLabel* shortcutHint() const { return hint_; }
    MenuBarNoticeCard* failureCard() const { return failure_; }
    IconTitleLabel* engineNotice() const { return engineNotice_; }
    KitCard* resultCard() const { return resultCard_; }
    KitLabel* resultText() const { return resultText_; }
    // Null while there is none.
    MenuBarReshapeSection* reshapeSection() const { return reshape_; }
    IconTitleLabel* cleanupSummary() const { return cleanupSummary_; }
    KitLabel* statusLine() const { return statusLine_; }
    MenuBarNoticeCard* accessibilityNotice() const { return accessibilityNotice_; }
    MenuBarActionButton* copyButton() const { return copy_; }
    MenuBarActionButton* pasteButton() const { return paste_; }
    KitTextButton* openWindowButton() const { return openWindow_; }
    KitTextButton* quitButton() const { return quit_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    void observe();
    void apply();
    void applyFailure();
    void applyReshape();
    void readEngine();
    void readMicrophone();
    double scrollHeight() const;
    void refreshPermission();

    std::shared_ptr<QuickDictationController> controller_;
    Options options_;
    MenuBarPanelContent content_;
    bool usesLiveEngine_ = true;
    // The Copy and Paste row shows (a take keeps it until it ends), and a result is offered.
    bool actionsShown_ = false;
    bool hadResult_ = false;
    std::optional<std::string> activeMicName_;
    // The failure card's buttons as they were built: rebuilt only when they change.
    std::vector<std::string> failureButtons_;
    std::optional<Handle<void>> permissionRefresh_;
    std::vector<Subscription> observations_;

    QScrollArea* scroll_ = nullptr;
    MenuBarStatusPill* pill_ = nullptr;
    PermissionNotice* permissionNotice_ = nullptr;
    MenuBarRecordButton* record_ = nullptr;
    KitLabel* hint_ = nullptr;
    QWidget* messages_ = nullptr;
    MenuBarNoticeCard* failure_ = nullptr;
    IconTitleLabel* engineNotice_ = nullptr;
    KitCard* resultCard_ = nullptr;
    KitLabel* resultText_ = nullptr;
    QPointer<MenuBarReshapeSection> reshape_;
    IconTitleLabel* cleanupSummary_ = nullptr;
    KitLabel* statusLine_ = nullptr;
    MenuBarNoticeCard* accessibilityNotice_ = nullptr;
    QWidget* actions_ = nullptr;
    MenuBarActionButton* copy_ = nullptr;
    MenuBarActionButton* paste_ = nullptr;
    KitTextButton* openWindow_ = nullptr;
    KitTextButton* quit_ = nullptr;
};

} // namespace orlune
