/*
 * Shows a warning banner while a dictation permission is denied and nothing otherwise. The
 * constructor and setPermission() both go through rebuild(), which discards the old banner and
 * makes a new one from the stored permission and settings.
 */
#include "Orlune_Vesk/Permissions/PermissionNotice.hpp"

#include "Core/Errors/OrluneError.hpp"
#include "OrluneFeatures/Session/RecordingFailureMapper.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"

#include <QVBoxLayout>
#include <string>

namespace orlune {

PermissionNotice::PermissionNotice(DictationPermission permission, PrivacySettings settings,
                                   QWidget* parent)
    : QWidget(parent)
    , permission_(permission)
    , settings_(std::move(settings)) {
    KitAccessibility::setIdentifier(this, QStringLiteral("permissionNotice"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    auto* column = new QVBoxLayout(this);
    // Margins would keep taking up room while there is no banner.
    column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void PermissionNotice::setPermission(DictationPermission permission) {
    if (permission == permission_) {
        return;
    }
    // Stored before rebuild(), which reads the permission from the field.
    permission_ = permission;
    rebuild();
}

void PermissionNotice::rebuild() {
    if (banner_ != nullptr) {
        // A click of the banner's own button may be what changed the permission.
        banner_->hide();
        // Deletion waits for the event loop, so the button's handler can finish; hiding the banner
        // first takes it out of the layout's space at once.
        banner_->deleteLater();
        banner_ = nullptr;
    }
    const bool denied = permission_ == DictationPermission::microphoneDenied ||
                        permission_ == DictationPermission::speechDenied;
    if (!denied) {
        KitAccessibility::setLabel(this, QString());
        return;
    }
    const RecordingFailurePresentation shown = RecordingFailureMapper::presentation(
        OrluneError::microphonePermissionDenied(), permission_, false);
    std::optional<QString> actionTitle;
    // The banner gets no action title if the settings have no title function or that function
    // returns none for this permission.
    if (settings_.actionTitle) {
        if (const std::optional<std::string> title = settings_.actionTitle(permission_)) {
            actionTitle = QString::fromStdString(*title);
        }
    }
    // The shared presentation names the other platform's per-app switch; here the
    // microphone is refused when the sound server is missing or offers none.
    const std::string message =
        permission_ == DictationPermission::microphoneDenied ? kMicrophoneMissing : shown.message;
    // The handler holds copies of the permission and the open function, so it does not depend on
    // this notice's fields when clicked.
    const DictationPermission permission = permission_;
    banner_ = new OrluneFeedbackBanner(
        OrluneFeedbackTone::warning, QString::fromStdString(shown.title),
        QString::fromStdString(message), actionTitle, OrluneFeedbackActionLayout::stacked,
        [open = settings_.open, permission] {
            if (open) {
                open(permission);
            }
        },
        this);
    layout()->addWidget(banner_);
    KitAccessibility::setLabel(this, QString::fromStdString(shown.title));
}

} // namespace orlune
