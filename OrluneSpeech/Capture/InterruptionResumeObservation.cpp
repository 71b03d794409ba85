#include "OrluneSpeech/Capture/InterruptionResumeObservation.hpp"

namespace orlune {

namespace {

Stream<InterruptionResumeObservation::Change>::Pair makeChanges() {
    return Stream<InterruptionResumeObservation::Change>::make(StreamBuffering::bufferingNewest(1));
}

} // namespace

InterruptionResumeObservation::InterruptionResumeObservation()
    : InterruptionResumeObservation(makeChanges()) {}

InterruptionResumeObservation::InterruptionResumeObservation(Stream<Change>::Pair pair)
    : changes_(std::move(pair.stream))
    , continuation_(std::move(pair.continuation)) {}

void InterruptionResumeObservation::record(InterruptionEvent event) {
    std::lock_guard guard(lock_);
    if (state_.retired) {
        return;
    }
    if (event.kind == InterruptionEvent::Kind::began) {
        state_.began = true;
        state_.ended.reset();
    } else {
        if (!state_.began) {
            return;
        }
        state_.began = false;
        state_.ended = event.shouldResume;
    }
    continuation_.yield(Change{});
}

void InterruptionResumeObservation::retire() {
    std::lock_guard guard(lock_);
    state_.retired = true;
    continuation_.finish();
}

InterruptionResumeObservation::State InterruptionResumeObservation::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

} // namespace orlune
