/*
 * Settles the race between a stop request and the installation of the action that carries it out.
 * A run moves from Waiting to Installed or Pending, depending on which comes first, and to Fired
 * once the other arrives. For example, beginRun(), requestStop(), startRun(), install() leaves the
 * stop pending until install() hands the action back to its caller.
 */
#include "OrluneSpeech/Capture/DeferredStopSignal.hpp"

#include <utility>

namespace orlune {

void DeferredStopSignal::beginRun() {
    std::optional<ActiveRun> replaced;
    {
        std::lock_guard guard(lock_);
        if (activeRun_ && !activeRun_->started) {
            return;
        }
        ++nextID_;
        replaced = std::exchange(activeRun_, ActiveRun{Run{nextID_}, false, Waiting{}});
    }
    // A replaced action is destroyed outside the lock, uncalled.
}

DeferredStopSignal::Run DeferredStopSignal::startRun() {
    // Declared before the guard, so a replaced action is destroyed after the lock is released.
    std::optional<ActiveRun> replaced;
    std::lock_guard guard(lock_);
    // A run already started gets a new id, so an install() or endRun() still holding the old one
    // no longer matches.
    if (!activeRun_ || activeRun_->started) {
        ++nextID_;
        replaced = std::exchange(activeRun_, ActiveRun{Run{nextID_}, true, Waiting{}});
    } else {
        activeRun_->started = true;
    }
    return activeRun_->run;
}

std::optional<DeferredStopSignal::Handler> DeferredStopSignal::install(Run run, Handler handler) {
    Phase dropped = Waiting{};
    std::lock_guard guard(lock_);
    if (!activeRun_ || activeRun_->run != run || std::holds_alternative<Fired>(activeRun_->phase)) {
        return std::nullopt;
    }
    if (std::holds_alternative<Pending>(activeRun_->phase)) {
        // Marked before the action is returned, so a later requestStop() cannot run it a second
        // time.
        activeRun_->phase = Fired{};
        return handler;
    }
    dropped = std::exchange(activeRun_->phase, Installed{std::move(handler)});
    return std::nullopt;
}

void DeferredStopSignal::requestStop() {
    Handler handler;
    {
        std::lock_guard guard(lock_);
        if (!activeRun_) {
            return;
        }
        if (std::holds_alternative<Waiting>(activeRun_->phase)) {
            activeRun_->phase = Pending{};
            return;
        }
        auto* installed = std::get_if<Installed>(&activeRun_->phase);
        if (installed == nullptr) {
            return;
        }
        handler = std::move(installed->handler);
        // Set under the lock, so a request arriving while the action runs is ignored; the action
        // itself may call back into this object.
        activeRun_->phase = Fired{};
    }
    if (handler) {
        handler();
    }
}

void DeferredStopSignal::endRun(Run run) {
    std::optional<ActiveRun> removed;
    std::lock_guard guard(lock_);
    if (activeRun_ && activeRun_->run == run) {
        removed = std::exchange(activeRun_, std::nullopt);
    }
}

std::optional<DeferredStopSignal::Snapshot> DeferredStopSignal::snapshot() const {
    std::lock_guard guard(lock_);
    if (!activeRun_) {
        return std::nullopt;
    }
    // Indexed by the variant's alternative, so the order must match the type list of Phase.
    static constexpr PhaseKind kinds[] = {PhaseKind::installed, PhaseKind::waiting,
                                          PhaseKind::pending, PhaseKind::fired};
    return Snapshot{activeRun_->run, activeRun_->started, kinds[activeRun_->phase.index()]};
}

} // namespace orlune
