#include "Orlune_Vesk/Tray/TrayPanelTargets.hpp"

#include <stdexcept>

namespace orlune {

TrayPanelTargets::TrayPanelTargets(std::shared_ptr<InsertionTargetCapturing> desktop)
    : desktop_(std::move(desktop)) {
    if (!desktop_) {
        throw std::invalid_argument("The panel's targets need the desktop's");
    }
}

Task<void> TrayPanelTargets::panelOpening() {
    held_.reset();
    return captureOpening(shared_from_this(), ++generation_);
}

Task<void> TrayPanelTargets::captureOpening(std::shared_ptr<TrayPanelTargets> self,
                                            std::uint64_t generation) {
    Task<std::shared_ptr<InsertionTarget>> capturing = self->desktop_->captureFocusedTarget();
    std::shared_ptr<InsertionTarget> target = co_await std::move(capturing);
    if (self->generation_ == generation) {
        self->held_ = std::move(target);
    }
}

void TrayPanelTargets::panelClosed() {
    ++generation_;
    held_.reset();
}

Task<std::shared_ptr<InsertionTarget>>
TrayPanelTargets::held(std::shared_ptr<InsertionTarget> target) {
    co_return target;
}

Task<std::shared_ptr<InsertionTarget>> TrayPanelTargets::captureFocusedTarget() {
    if (held_) {
        return held(held_);
    }
    return desktop_->captureFocusedTarget();
}

} // namespace orlune
