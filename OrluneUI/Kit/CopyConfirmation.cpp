#include "OrluneUI/Kit/CopyConfirmation.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"

namespace orlune {

Task<void> CopyConfirmation::defaultSleep(Duration duration) {
    try {
        co_await sleepFor(duration);
    } catch (const Cancelled&) {
        // A cut-short sleep reports nothing; the caller checks for cancellation itself.
    }
}

CopyConfirmation::CopyConfirmation(Duration duration, Executor& executor, Sleep sleep)
    : duration_(duration)
    , executor_(executor)
    , sleep_(sleep)
    , state_(std::make_shared<State>()) {}

// The pending dismissal is cancelled, so its timer leaves the executor with the confirmation;
// it holds the state weakly and would find it gone anyway.
CopyConfirmation::~CopyConfirmation() {
    dismiss_.cancel();
}

Subscription CopyConfirmation::observeShowing(std::function<void(bool)> observer) {
    return state_->showing.observe(std::move(observer));
}

void CopyConfirmation::show() {
    state_->showing.set(true);
    dismiss_.cancel();
    dismiss_ = spawn(executor_, dismissAfter(state_, sleep_, duration_));
}

Task<void> CopyConfirmation::waitForDismissal() {
    const Handle<void> pending = dismiss_;
    if (pending.valid() && !pending.done()) {
        co_await pending;
    }
}

Task<void> CopyConfirmation::dismissAfter(std::weak_ptr<State> state, Sleep sleep,
                                          Duration duration) {
    co_await sleep(duration);
    if (isCancelled()) {
        co_return;
    }
    if (const std::shared_ptr<State> alive = state.lock()) {
        alive->showing.set(false);
    }
}

} // namespace orlune
