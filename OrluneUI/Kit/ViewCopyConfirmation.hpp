#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Base/Duration.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace orlune {

class CopyConfirmation;

// The copy confirmation one view owns for as long as it lives: a CopyConfirmation of 1.5 s,
// made on first use on the view's executor (KitEnvironment::executor), so that it runs where
// the view is placed. `onChange` hears every real change of the flag. Without any executor the
// confirmation never shows. GUI thread.
class ViewCopyConfirmation {
public:
    static constexpr Duration kDuration = Duration::milliseconds(1500);

    ViewCopyConfirmation(QWidget* view, std::function<void(bool showing)> onChange);
    ~ViewCopyConfirmation();
    ViewCopyConfirmation(const ViewCopyConfirmation&) = delete;
    ViewCopyConfirmation& operator=(const ViewCopyConfirmation&) = delete;

    void show();
    bool isShowing() const;
    // Null before the first show.
    CopyConfirmation* confirmation() const { return confirmation_.get(); }

private:
    QPointer<QWidget> view_;
    std::function<void(bool)> onChange_;
    std::unique_ptr<CopyConfirmation> confirmation_;
    Subscription subscription_;
};

} // namespace orlune
