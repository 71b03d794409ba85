#include "OrluneFeatures/Session/DictationSessionDriver.hpp"

#include "Core/Async/Cancellation.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"

#include <utility>

namespace orlune {

DictationSessionDriver::DictationSessionDriver(Executor& mainExecutor)
    : mainExecutor_(&mainExecutor) {}

std::shared_ptr<DictationSession> DictationSessionDriver::session() const {
    return run_ ? run_->session : nullptr;
}

bool DictationSessionDriver::start(std::shared_ptr<DictationSession> session, OnFinish onFinish) {
    if (run_ || !session || !session->state().phase.is(RecordingPhase::Kind::idle)) {
        return false;
    }
    const Uuid id = Uuid::random();
    Handle<void> task =
        spawn(*mainExecutor_, runTake(weak_from_this(), id, session, std::move(onFinish)));
    setRun(Run{id, std::move(session), std::move(task)});
    return true;
}

bool DictationSessionDriver::finish() {
    if (!run_) {
        return false;
    }
    using Kind = RecordingPhase::Kind;
    const RecordingPhase& phase = run_->session->state().phase;
    if (!phase.is(Kind::idle) && !phase.is(Kind::listening) && !phase.is(Kind::paused)) {
        return false;
    }
    // Still idle: the run's first step has not begun the take, and the start would undo a
    // plain finish (a quick tap of a held shortcut would then keep listening).
    if (phase.is(Kind::idle)) {
        run_->session->finishOnStart(true);
    }
    run_->session->finish();
    return true;
}

void DictationSessionDriver::cancel() {
    if (run_) {
        run_->task.cancel();
    }
    setRun(std::nullopt);
}

Task<void> DictationSessionDriver::runTake(std::weak_ptr<DictationSessionDriver> driver, Uuid id,
                                           std::shared_ptr<DictationSession> session,
                                           OnFinish onFinish) {
    std::optional<Dictation> record;
    if (!isCancelled()) {
        try {
            record = co_await session->start();
        } catch (...) {
            // The owner reads a failure from the session's phase. A start refused before it
            // began leaves no finish behind for the next one.
            session->finishOnStart(false);
        }
    } else {
        // A finish asked for before the cancel must not end the session's next take.
        session->finishOnStart(false);
    }
    if (onFinish) {
        try {
            Task<void> finishing = onFinish(std::move(record));
            co_await std::move(finishing);
        } catch (...) {
            // Nothing to report to: the run ends all the same.
        }
    }
    // A run started after this one was cancelled is not this task's to clear.
    const std::shared_ptr<DictationSessionDriver> self = driver.lock();
    if (self && self->run_ && self->run_->id == id) {
        self->setRun(std::nullopt);
    }
}

void DictationSessionDriver::setRun(std::optional<Run> run) {
    run_ = std::move(run);
    observation_.notify(Property::run);
}

} // namespace orlune
