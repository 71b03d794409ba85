#include "OrluneUI/Kit/KitRadioGroup.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <algorithm>

namespace orlune {

KitRadioGroup::KitRadioGroup(QWidget* owner)
    : QObject(owner) {}

void KitRadioGroup::setMembers(std::vector<KitButton*> members) {
    for (const QPointer<KitButton>& old : members_) {
        if (old != nullptr) {
            old->removeEventFilter(this);
        }
    }
    members_.clear();
    for (KitButton* member : members) {
        KitAccessibility::setRole(member, QAccessible::RadioButton);
        KitAccessibility::setChecked(member, member == chosen_);
        member->installEventFilter(this);
        members_.emplace_back(member);
    }
    placeTabStop();
}

void KitRadioGroup::setChecked(const KitButton* chosen) {
    chosen_ = chosen;
    for (const QPointer<KitButton>& member : members_) {
        if (member != nullptr) {
            KitAccessibility::setChecked(member, member == chosen);
        }
    }
    placeTabStop();
}

KitButton* KitRadioGroup::tabStop() const {
    for (const QPointer<KitButton>& member : members_) {
        if (member != nullptr && member == chosen_ && member->isEnabled()) {
            return member;
        }
    }
    for (const QPointer<KitButton>& member : members_) {
        if (member != nullptr && member->isEnabled()) {
            return member;
        }
    }
    return nullptr;
}

void KitRadioGroup::placeTabStop() {
    const KitButton* stop = tabStop();
    for (const QPointer<KitButton>& member : members_) {
        if (member != nullptr) {
            member->setFocusPolicy(member == stop ? Qt::TabFocus : Qt::NoFocus);
        }
    }
}

KitButton* KitRadioGroup::neighbour(const KitButton* from, int step) const {
    const auto at = std::find(members_.begin(), members_.end(), from);
    if (at == members_.end()) {
        return nullptr;
    }
    const auto count = static_cast<std::ptrdiff_t>(members_.size());
    std::ptrdiff_t index = at - members_.begin();
    for (std::ptrdiff_t tried = 1; tried < count; ++tried) {
        index = (index + step + count) % count;
        KitButton* candidate = members_[static_cast<std::size_t>(index)];
        if (candidate != nullptr && candidate->isEnabled() && candidate->isVisible()) {
            return candidate;
        }
    }
    return nullptr;
}

bool KitRadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        placeTabStop();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        int step = 0;
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                step = -1;
                break;
            case Qt::Key_Right:
            case Qt::Key_Down:
                step = 1;
                break;
            default:
                break;
            }
        }
        if (step != 0) {
            if (KitButton* next = neighbour(qobject_cast<KitButton*>(watched), step)) {
                next->setFocus(Qt::TabFocusReason);
                emit moved(next);
                next->click();
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orlune
