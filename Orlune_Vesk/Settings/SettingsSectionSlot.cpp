#include "Orlune_Vesk/Settings/SettingsSectionSlot.hpp"

#include "Orlune_Vesk/Settings/SettingsSectionPresence.hpp"

namespace orlune {

SettingsSectionSlot::SettingsSectionSlot(Factory make)
    : make_(std::move(make)) {}

QWidget* SettingsSectionSlot::place(QWidget* parent) {
    // Only a section on screen moves into the rebuilt page. One out of sight was left (the
    // page was closed, or the mode changed): it goes with its old page and a fresh one starts
    // empty, as it would after the pane was closed.
    const SettingsSectionPresence* presence = SettingsSectionPresence::of(section_);
    if (presence == nullptr || !presence->isPresent()) {
        section_ = make_(parent);
        return section_;
    }
    if (section_->parentWidget() != parent) {
        // Reparenting hides the widget; it shows again with its new page in the same turn, so
        // the section does not take it for leaving the screen (SettingsSectionPresence).
        section_->setParent(parent);
        section_->show();
    }
    return section_;
}

std::function<QWidget*(QWidget*)> SettingsSectionSlot::input(Factory make) {
    auto slot = std::make_shared<SettingsSectionSlot>(std::move(make));
    return [slot](QWidget* parent) { return slot->place(parent); };
}

} // namespace orlune
