#include "OrluneUI/Kit/ViewCopyConfirmation.hpp"

#include "OrluneUI/Kit/CopyConfirmation.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"

namespace orlune {

ViewCopyConfirmation::ViewCopyConfirmation(QWidget* view, std::function<void(bool)> onChange)
    : view_(view)
    , onChange_(std::move(onChange)) {}

ViewCopyConfirmation::~ViewCopyConfirmation() {
    subscription_.cancel();
}

void ViewCopyConfirmation::show() {
    if (!confirmation_) {
        Executor* executor = view_ ? KitEnvironment::executor(view_) : nullptr;
        if (executor == nullptr) {
            return;
        }
        confirmation_ = std::make_unique<CopyConfirmation>(kDuration, *executor);
        subscription_ = confirmation_->observeShowing([this](bool showing) {
            if (onChange_) {
                onChange_(showing);
            }
        });
    }
    confirmation_->show();
}

bool ViewCopyConfirmation::isShowing() const {
    return confirmation_ && confirmation_->isShowing();
}

} // namespace orlune
