#include "Orlune_Vesk/MainWindow/NoticesColumn.hpp"

#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/Permissions/PermissionNotice.hpp"

#include <QVBoxLayout>
#include <algorithm>

namespace orlune {
namespace {

constexpr int kMaxWidth = 560;
constexpr int kTop = 16;
constexpr int kTrailing = 118;

} // namespace

NoticesColumn::NoticesColumn(std::shared_ptr<DesktopAppModel> model,
                             std::shared_ptr<DictationPermissionMonitor> permissions,
                             PrivacySettings privacySettings, QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model))
    , permissions_(std::move(permissions)) {
    KitAccessibility::setIdentifier(this, QStringLiteral("window.notices"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Notices"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    permission_ = new PermissionNotice(permissions_ ? permissions_->permission()
                                                    : DictationPermission::authorized,
                                       std::move(privacySettings), this);
    column_->addWidget(permission_);

    observations_.push_back(
        model_->observe(DesktopAppModel::Property::audioImportStatus, [this] { refresh(); }));
    if (permissions_) {
        observations_.push_back(permissions_->observablePermission().observe(
            [this](const DictationPermission&) { refresh(); }));
    }
    refresh();
}

NoticesColumn::~NoticesColumn() {
    observations_.clear();
}

void NoticesColumn::refresh() {
    if (permissions_) {
        permission_->setPermission(permissions_->permission());
    }
    const std::optional<ImportBanner> wanted =
        ImportBanner::of(model_->audioImportStatus(), model_->canCancelImport());
    if (wanted != shown_) {
        delete banner_;
        banner_ = nullptr;
        shown_ = wanted;
        if (shown_) {
            const std::weak_ptr<DesktopAppModel> weak = model_;
            std::function<void()> dismiss;
            if (model_->audioImportStatus().kind == AudioImportStatus::Kind::importing &&
                shown_->actionTitle) {
                dismiss = [weak] {
                    if (const auto m = weak.lock()) {
                        m->cancelImport();
                    }
                };
            } else if (shown_->actionTitle) {
                dismiss = [weak] {
                    if (const auto m = weak.lock()) {
                        m->setAudioImportStatus(AudioImportStatus{});
                    }
                };
            }
            banner_ = new OrluneFeedbackBanner(shown_->tone, shown_->title, shown_->message,
                                               shown_->actionTitle, shown_->actionLayout,
                                               std::move(dismiss), this);
            KitAccessibility::setIdentifier(banner_, QStringLiteral("window.importBanner"));
            column_->addWidget(banner_);
        }
    }
    const bool showsPermission = permission_->banner() != nullptr;
    permission_->setVisible(showsPermission);
    setVisible(showsPermission || banner_ != nullptr);
    if (parentWidget() != nullptr) {
        place(parentWidget()->rect());
    }
}

void NoticesColumn::place(const QRect& area) {
    const int width = std::max(0, std::min(kMaxWidth, area.width() - kTrailing - 16));
    const int height = column_->hasHeightForWidth() ? column_->heightForWidth(width)
                                                    : column_->sizeHint().height();
    setGeometry(area.right() + 1 - kTrailing - width, area.top() + kTop, width, height);
    raise();
}

} // namespace orlune
