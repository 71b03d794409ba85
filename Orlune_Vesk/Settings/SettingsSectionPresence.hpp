#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace orlune {

// Tells a settings section when it comes on screen and when it leaves it. A section is moved
// between pages as the pane rebuilds (SettingsSectionSlot), which hides and shows it again in
// one turn of the event loop: a hide counts as leaving only when the section is still hidden
// on the next turn. Destroying a section that is on screen counts as leaving too. The calls
// run on the GUI thread, never twice in a row for the same state.
class SettingsSectionPresence final : public QObject {
    Q_OBJECT

public:
    // Watches `section`, which owns this object.
    SettingsSectionPresence(QWidget* section, std::function<void()> onAppear,
                            std::function<void()> onDisappear);
    ~SettingsSectionPresence() override;

    // Still counts as present while a hide waits for the next turn.
    bool isPresent() const { return present_; }
    // The presence watching `section`, or null.
    static SettingsSectionPresence* of(const QWidget* section);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkLeft();

    QWidget* section_;
    std::function<void()> onAppear_;
    std::function<void()> onDisappear_;
    bool present_ = false;
    bool checkQueued_ = false;
};

} // namespace orlune
