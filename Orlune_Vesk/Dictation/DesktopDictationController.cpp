#include "Orlune_Vesk/Dictation/DesktopDictationController.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Log/OrluneLog.hpp"

namespace orlune {

DesktopDictationController::DesktopDictationController(Executor& main, MakeSession makeSession,
                                                       std::shared_ptr<DesktopAccess> desktop)
    : main_(&main)
    , makeSession_(std::move(makeSession))
    , desktop_(std::move(desktop))
    , driver_(std::make_shared<DictationSessionDriver>(main)) {
    driverObservation_ = driver_->observe(DictationSessionDriver::Property::run,
                                          [this] { observation_.notify(Property::take); });
}

bool DesktopDictationController::isRunning() const {
    return driver_->isRunning();
}

bool DesktopDictationController::isBusy() const {
    const std::shared_ptr<DictationSession> current = driver_->session();
    if (!current) {
        return false;
    }
    const RecordingPhase& phase = current->state().phase;
    return phase.is(RecordingPhase::Kind::listening) || phase.is(RecordingPhase::Kind::paused) ||
           phase.is(RecordingPhase::Kind::transcribing) ||
           phase.is(RecordingPhase::Kind::finalizing);
}

void DesktopDictationController::start(bool autoInsert) {
    if (driver_->isRunning()) {
        return;
    }
    // A delivery still under way belongs to an older take.
    if (paste_) {
        paste_->cancel();
        paste_.reset();
    }
    std::shared_ptr<DesktopPasteboard::Target> target =
        autoInsert ? DesktopPasteboard::Target::capture(desktop_) : nullptr;
    std::shared_ptr<DictationSession> session;
    try {
        session = makeSession_();
    } catch (const std::exception& error) {
        OrluneLog::dictation().error(std::string("cannot make a session: ") + error.what());
        return;
    }
    const std::weak_ptr<DesktopDictationController> weak = weak_from_this();
    driver_->start(session, [weak, session, target, autoInsert](std::optional<Dictation> record) {
        return finishTake(weak, session, target, autoInsert, std::move(record));
    });
    observation_.notify(Property::take);
}

bool DesktopDictationController::finish() {
    return driver_->finish();
}

void DesktopDictationController::cancel() {
    driver_->cancel();
}

Task<void> DesktopDictationController::finishTake(std::weak_ptr<DesktopDictationController> weak,
                                                  std::shared_ptr<DictationSession> session,
                                                  std::shared_ptr<DesktopPasteboard::Target> target,
                                                  bool autoInsert,
                                                  std::optional<Dictation> record) {
    const std::shared_ptr<DesktopDictationController> self = weak.lock();
    if (!self) {
        co_return;
    }
    if (record && self->onSaved_) {
        self->onSaved_(*record);
    }
    if (record && !record->text().empty()) {
        self->lastText_ = record->text();
        if (target) {
            self->lastTarget_ = target;
        }
        if (autoInsert && target) {
            // Its own task: cancelling the take's run must not cut a paste that has begun.
            self->paste_ = spawn(*self->main_, deliver(weak, record->text(), target,
                                                       AutomaticTextInsertion::Intent::automatic));
        } else {
            self->desktop_->clipboard().writeText(record->text());
        }
    } else if (autoInsert && self->onInsertionFinished_) {
        self->onInsertionFinished_();
    }
    session->reset();
}

Task<void> DesktopDictationController::deliver(std::weak_ptr<DesktopDictationController> weak,
                                               std::string text,
                                               std::shared_ptr<DesktopPasteboard::Target> target,
                                               AutomaticTextInsertion::Intent intent) {
    Task<AutomaticTextInsertion::Outcome> delivery =
        DesktopPasteboard::insertAndLog(std::move(text), std::move(target), intent);
    const AutomaticTextInsertion::Outcome outcome = co_await std::move(delivery);
    const std::shared_ptr<DesktopDictationController> self = weak.lock();
    if (!self) {
        co_return;
    }
    self->setOutcome(outcome);
    if (intent == AutomaticTextInsertion::Intent::automatic && self->onInsertionFinished_) {
        self->onInsertionFinished_();
    }
}

void DesktopDictationController::pasteLast() {
    if (!lastText_ || !lastTarget_) {
        if (lastText_) {
            desktop_->clipboard().writeText(*lastText_);
        }
        return;
    }
    if (paste_) {
        paste_->cancel();
    }
    paste_ = spawn(*main_, deliver(weak_from_this(), *lastText_, lastTarget_,
                                   AutomaticTextInsertion::Intent::explicitPaste));
}

void DesktopDictationController::setOutcome(AutomaticTextInsertion::Outcome outcome) {
    lastOutcome_ = outcome;
    observation_.notify(Property::lastOutcome);
}

} // namespace orlune
