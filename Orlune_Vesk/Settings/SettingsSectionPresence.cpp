#include "Orlune_Vesk/Settings/SettingsSectionPresence.hpp"

#include <QEvent>
#include <QWidget>

namespace orlune {

SettingsSectionPresence::SettingsSectionPresence(QWidget* section, std::function<void()> onAppear,
                                                 std::function<void()> onDisappear)
    : QObject(section)
    , section_(section)
    , onAppear_(std::move(onAppear))
    , onDisappear_(std::move(onDisappear)) {
    section->installEventFilter(this);
    if (section->isVisible()) {
        // Already shown: appear on the next turn, once the owner has finished building.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!present_ && section_->isVisible()) {
                    present_ = true;
                    onAppear_();
                }
            },
            Qt::QueuedConnection);
    }
}

SettingsSectionPresence::~SettingsSectionPresence() {
    // The section is being destroyed with its page: a section on screen leaves it now. Only the
    // callbacks' captured models are used here, never the half-destroyed widget.
    if (present_) {
        present_ = false;
        onDisappear_();
    }
}

SettingsSectionPresence* SettingsSectionPresence::of(const QWidget* section) {
    return section == nullptr ? nullptr
                              : section->findChild<SettingsSectionPresence*>(
                                    QString(), Qt::FindDirectChildrenOnly);
}

bool SettingsSectionPresence::eventFilter(QObject* watched, QEvent* event) {
    if (watched == section_) {
        if (event->type() == QEvent::Show && !present_) {
            present_ = true;
            onAppear_();
        } else if (event->type() == QEvent::Hide && present_ && !checkQueued_) {
            checkQueued_ = true;
            QMetaObject::invokeMethod(
                this, [this] { checkLeft(); }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void SettingsSectionPresence::checkLeft() {
    checkQueued_ = false;
    if (present_ && !section_->isVisible()) {
        present_ = false;
        onDisappear_();
    }
}

} // namespace orlune
