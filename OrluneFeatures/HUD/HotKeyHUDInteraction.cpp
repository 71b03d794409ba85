#include "OrluneFeatures/HUD/HotKeyHUDInteraction.hpp"

#include <stdexcept>
#include <utility>

namespace orlune {

HotKeyHUDInteraction::HotKeyHUDInteraction(std::shared_ptr<TransformPreviewModel> reshape)
    : reshape_(std::move(reshape)) {
    if (!reshape_) {
        throw std::invalid_argument("The HUD's interaction needs a reshape preview model");
    }
}

void HotKeyHUDInteraction::setIsPrompting(bool prompting) {
    assign(isPrompting_, prompting, Property::isPrompting);
}

void HotKeyHUDInteraction::setStartedAt(std::optional<Date> startedAt) {
    assign(startedAt_, startedAt, Property::startedAt);
}

void HotKeyHUDInteraction::setIsVisible(bool visible) {
    assign(isVisible_, visible, Property::isVisible);
}

void HotKeyHUDInteraction::setRevealsActions(bool reveals) {
    assign(revealsActions_, reveals, Property::revealsActions);
}

} // namespace orlune
