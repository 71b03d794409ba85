#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace orlune {

// Keeps one provider section alive across the rebuilds of the settings page that shows it: the
// pane rebuilds a page on every model change, and a section rebuilt with it would lose the key
// typed but not saved and the open disclosure. place() makes the section the first time and
// afterwards moves the same widget, while it is on screen (its SettingsSectionPresence says so;
// a section without one is made anew each time), into the new page. The section goes
// with its page when the page is left or the pane stops placing it (another mode or engine):
// then the next place() makes a fresh one. GUI thread.
class SettingsSectionSlot final {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    explicit SettingsSectionSlot(Factory make);

    QWidget* place(QWidget* parent);
    // The section on screen or waiting in a page being replaced; null when there is none.
    QWidget* section() const { return section_; }

    // A section input for the pane over a shared slot.
    static std::function<QWidget*(QWidget*)> input(Factory make);

private:
    Factory make_;
    QPointer<QWidget> section_;
};

} // namespace orlune
