#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Observable.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Duration.hpp"

#include <memory>

namespace orlune {

// The model behind every "copied" acknowledgement: show() raises isShowing and a task on the
// executor lowers it `duration` after the latest show(). Observers hear only real changes. The
// pending dismissal holds the confirmation weakly and is cancelled with it: releasing the
// confirmation leaves nothing to lower and no timer behind. Use it on the executor's thread (the
// main thread in the application).
class CopyConfirmation {
public:
    // The waiting step; the default sleeps on the executor's clock (the continuous clock) and
    // returns normally when cancelled.
    using Sleep = Task<void> (*)(Duration);
    static Task<void> defaultSleep(Duration duration);

    CopyConfirmation(Duration duration, Executor& executor, Sleep sleep = &defaultSleep);
    ~CopyConfirmation();
    CopyConfirmation(const CopyConfirmation&) = delete;
    CopyConfirmation& operator=(const CopyConfirmation&) = delete;

    bool isShowing() const { return state_->showing.get(); }
    // Setting false hides at once; a pending dismissal then finds nothing to change.
    void setShowing(bool showing) { state_->showing.set(showing); }
    Subscription observeShowing(std::function<void(bool)> observer);

    // Shows, and restarts the countdown: any pending dismissal is cancelled and never lowers
    // the flag.
    void show();
    // Waits for the pending dismissal to finish (returns at once when there is none).
    Task<void> waitForDismissal();

    const Duration& duration() const { return duration_; }

private:
    struct State {
        Observable<bool> showing{false};
    };
    static Task<void> dismissAfter(std::weak_ptr<State> state, Sleep sleep, Duration duration);

    Duration duration_;
    Executor& executor_;
    Sleep sleep_;
    std::shared_ptr<State> state_;
    Handle<void> dismiss_;
};

} // namespace orlune
