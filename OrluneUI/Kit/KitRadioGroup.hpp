#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

namespace orlune {

class KitButton;

// The members of a one-of-N choice (a track's segments, a choice group's rows, the folder chips)
// as one radio group: each reads as a radio button, checked while it is the chosen one; the
// group is a single Tab stop (the chosen member, else the first enabled one); the arrow keys move
// to the previous or next enabled member, round the ends, and choose it by clicking it. The
// owner still decides what is chosen: a click runs the member's action, and the owner marks the
// choice with setChecked. Owned by the group's widget. GUI thread.
class KitRadioGroup final : public QObject {
    Q_OBJECT

public:
    explicit KitRadioGroup(QWidget* owner);

    // The members in the order the arrow keys walk.
    void setMembers(std::vector<KitButton*> members);
    // The chosen member; none marks no member.
    void setChecked(const KitButton* chosen);
    // The member Tab stops at now (null when none is enabled).
    KitButton* tabStop() const;

signals:
    // The arrow keys moved the focus to `member` (a scrolling owner shows it).
    void moved(KitButton* member);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeTabStop();
    // The enabled member `step` places from `from`, round the ends.
    KitButton* neighbour(const KitButton* from, int step) const;

    std::vector<QPointer<KitButton>> members_;
    QPointer<const KitButton> chosen_;
};

} // namespace orlune
