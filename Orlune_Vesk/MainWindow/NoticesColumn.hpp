#pragma once

#include "Core/Async/Subscription.hpp"
#include "Orlune_Vesk/MainWindow/ImportBanner.hpp"
#include "Orlune_Vesk/Permissions/PrivacySettings.hpp"

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace orlune {

class DesktopAppModel;
class DictationPermissionMonitor;
class OrluneFeedbackBanner;
class PermissionNotice;

// The window's notices, stacked at its top-trailing corner above the panes: the notice of a
// denied microphone or speech permission, then the audio import's banner, 12 apart, at most
// 560 wide. Both follow their models as they change; "Dismiss" sets the import status back to
// idle. With nothing to show it takes no room and is hidden. Identifier "window.notices".
// GUI thread.
class NoticesColumn final : public QWidget {
    Q_OBJECT

public:
    NoticesColumn(std::shared_ptr<DesktopAppModel> model,
                  std::shared_ptr<DictationPermissionMonitor> permissions,
                  PrivacySettings privacySettings, QWidget* parent = nullptr);
    ~NoticesColumn() override;

    // The import banner while an import runs or its outcome shows; null otherwise.
    OrluneFeedbackBanner* importBanner() const { return banner_; }
    PermissionNotice* permissionNotice() const { return permission_; }
    const std::optional<ImportBanner>& shownImport() const { return shown_; }

    // Places the column in the top-trailing corner of `area` (the parent's rectangle).
    void place(const QRect& area);

private:
    void refresh();

    std::shared_ptr<DesktopAppModel> model_;
    std::shared_ptr<DictationPermissionMonitor> permissions_;
    QVBoxLayout* column_;
    PermissionNotice* permission_;
    OrluneFeedbackBanner* banner_ = nullptr;
    std::optional<ImportBanner> shown_;
    std::vector<Subscription> observations_;
};

} // namespace orlune
