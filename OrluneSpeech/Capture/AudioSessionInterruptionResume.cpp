/*
 * Decides whether recording may resume by racing an observed interruption against a time-out.
 * startObserving() registers a handler that records source events into a fresh observation;
 * waitForResume() then follows that observation's changes until it has ended, is retired or time
 * runs out. startObserving() has to come first, since a wait without an observation answers false.
 */
#include "OrluneSpeech/Capture/AudioSessionInterruptionResume.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Race.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Log/OrluneLog.hpp"

namespace orlune {

namespace {

// Answers how the interruption ended once the observation says so; false when the stream
// ends, the task is cancelled or the observation is retired.
Task<bool> watch(std::shared_ptr<InterruptionResumeObservation> observation) {
    while (true) {
        // A change is only a wake-up; the answer is read from the state, so a change that has not
        // ended the interruption just loops.
        const auto change = co_await observation->changes().next();
        if (!change || isCancelled()) {
            co_return false;
        }
        const InterruptionResumeObservation::State state = observation->state();
        if (state.retired) {
            co_return false;
        }
        if (state.ended) {
            co_return *state.ended;
        }
    }
}

// Losing the race by cancellation is normal, so the exception is swallowed and the answer is
// false, the same as on time-out.
Task<bool> expire(Duration timeout) {
    try {
        co_await sleepFor(timeout);
    } catch (const Cancelled&) {
    }
    co_return false;
}

} // namespace

AudioSessionInterruptionResume::AudioSessionInterruptionResume(
    Duration timeout, std::shared_ptr<InterruptionEventSource> source)
    : timeout_(timeout)
    , source_(std::move(source)) {}

AudioSessionInterruptionResume::~AudioSessionInterruptionResume() {
    stopObserving();
}

void AudioSessionInterruptionResume::startObserving() {
    stopObserving();
    if (!source_) {
        return;
    }
    observation_ = std::make_shared<InterruptionResumeObservation>();
    // The handler holds the observation it was made with, not the field.
    observer_ = source_->addObserver(
        [observation = observation_](InterruptionEvent event) { observation->record(event); });
}

void AudioSessionInterruptionResume::stopObserving() {
    // observer_ is set only when source_ exists, so the source needs no check here. Retiring the
    // observation is what tells a wait still holding it to give up.
    if (observer_) {
        source_->removeObserver(*observer_);
        observer_.reset();
    }
    if (observation_) {
        observation_->retire();
        observation_.reset();
    }
}

Task<bool> AudioSessionInterruptionResume::waitForResume() {
    // A local owner keeps the observation alive if stopObserving() or startObserving() resets the
    // field while this coroutine is suspended.
    const std::shared_ptr<InterruptionResumeObservation> observation = observation_;
    if (!observation || isCancelled()) {
        co_return false;
    }
    const bool first = co_await raceFirst(watch(observation), expire(timeout_));
    if (!first) {
        co_return false;
    }
    // Read again because the observation may have been retired, or its outcome changed, between
    // the watcher's answer and this point.
    const InterruptionResumeObservation::State state = observation->state();
    if (!state.retired && state.ended == true && !isCancelled()) {
        OrluneLog::audio().notice("interruption ended; microphone is ours again");
        co_return true;
    }
    co_return false;
}

} // namespace orlune
