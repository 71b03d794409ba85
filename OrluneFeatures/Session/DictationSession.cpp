#include "OrluneFeatures/Session/DictationSession.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Race.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/LatencyTrace.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Session/TakeFailure.hpp"
#include "OrluneSpeech/Online/KeptRecordingError.hpp"

#include <stdexcept>
#include <stop_token>
#include <utility>

namespace orlune {

namespace {

using Kind = RecordingPhase::Kind;

constexpr const char* kSeparator = " \u00B7 ";

// Cancels a spawned task when the task awaiting it is cancelled.
template <class T>
struct CancelHandle {
    Handle<T> handle;
    void operator()() const noexcept { handle.cancel(); }
};

// Runs `work` as a task of its own and waits for it: cleanup of an abandoned take must still
// run to its end, whatever the cancelled task's awaits would do.
template <class T>
Task<T> shielded(Task<T> work) {
    const Handle<T> handle = spawn(currentExecutor(), std::move(work));
    co_return co_await handle;
}

Task<std::optional<RecordedAudio>> stopRecorder(std::shared_ptr<AudioRecording> recorder) {
    co_return co_await recorder->stop();
}

Task<void> deleteRecord(std::shared_ptr<DictationStore> store, Uuid id) {
    co_await store->deleteDictation(id);
}

Task<bool> waitForInterruptionToEnd(std::shared_ptr<InterruptionResuming> service) {
    co_return co_await service->waitForResume();
}

// The pause limit: false once it has passed, and false when the wait is given up.
Task<bool> falseAfter(Duration limit) {
    try {
        co_await sleepFor(limit);
    } catch (const Cancelled&) {
        // Another child decided first.
    }
    co_return false;
}

Task<bool> raceForDecision(std::vector<Task<bool>> children) {
    co_return co_await raceFirst(std::move(children));
}

// Where a failed online upload kept its take, when it did.
std::optional<std::filesystem::path> keptRecordingOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const KeptRecordingError& kept) {
        return kept.recording();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

DictationSession::DictationSession(Parts parts)
    : parts_(std::move(parts))
    , pauses_(PauseState::fresh(parts_.pauseLimit)) {
    if (!parts_.transcriber || !parts_.refiner || !parts_.store || !parts_.clock ||
        !parts_.interruptionResume) {
        throw std::invalid_argument("a dictation session needs a transcriber, a refiner, a "
                                    "store, a clock and an interruption policy");
    }
}

bool DictationSession::usesOnlineSpeech() const {
    return parts_.transcriber->engine() == TranscriptionEngine::onlineAPI;
}

Task<Dictation> DictationSession::start() {
    return runStart(shared_from_this());
}

void DictationSession::finish() {
    LatencyTrace::mark("take asked to finish");
    assign(stopRequested_, true, Property::stopRequested);
    if (resumeWait_) {
        resumeWait_->cancel();
    }
    parts_.transcriber->requestStop();
    // The capture has stopped: the recording is finished now, not after the transcript, so
    // nothing of it is left unfinished while the words are worked on.
    if (recording_ && !recorderStop_ && takeExecutor_ != nullptr &&
        parts_.recorder->closesWithTheCapture()) {
        recorderStop_ = spawn(*takeExecutor_, stopRecorder(parts_.recorder));
    }
}

void DictationSession::reset() {
    finishOnStart_ = false;
    if (!take_.done()) {
        take_.cancel();
    }
    setState(RecordingState{});
}

void DictationSession::pause() {
    if (!state_.phase.is(Kind::listening) || stopRequested_ || pauses_.pending || pauses_.restart) {
        return;
    }
    PauseState next = pauses_;
    next.pending = true;
    setPauses(std::move(next));
    parts_.transcriber->requestStop();
}

void DictationSession::resume() {
    if (state_.phase.is(Kind::listening) && !stopRequested_ && !pauses_.pending &&
        !pauses_.restart) {
        PauseState next = pauses_;
        next.restart = true;
        setPauses(std::move(next));
        parts_.transcriber->requestStop();
    } else if (state_.phase.is(Kind::paused) && pauses_.gate) {
        pauses_.gate->resolve(true);
    }
}

Task<Dictation> DictationSession::runStart(std::shared_ptr<DictationSession> self) {
    // A take abandoned by `reset` may still be winding down; it must not share the state with
    // a new one.
    if (!self->state_.phase.is(Kind::idle) || !self->take_.done()) {
        throw Cancelled();
    }
    // Everything up to the first wait happens at once, so that a finish, pause or reset from
    // the main executor always meets a started take.
    self->reduce(RecordingAction::startTapped());
    self->assign(self->stopRequested_, false, Property::stopRequested);
    self->assign(self->keptUpload_, std::optional<std::filesystem::path>(), Property::keptUpload);
    self->assign(self->readyText_, std::optional<std::string>(), Property::readyText);
    self->setPauses(PauseState::fresh(self->pauses_.limit));
    self->parts_.interruptionResume->startObserving();
    self->parts_.transcriber->beginRun();
    const Date startedAt = self->parts_.clock->now();
    self->assign(self->startedAt_, std::optional<Date>(startedAt), Property::startedAt);
    const Uuid takeID = Uuid::random();
    self->takeID_ = takeID;
    self->takeExecutor_ = &currentExecutor();
    self->recorderStop_.reset();
    self->take_ = spawn(currentExecutor(), runTake(self, takeID, startedAt));
    if (std::exchange(self->finishOnStart_, false)) {
        self->finish();
    }
    const Handle<Dictation> take = self->take_;
    const std::stop_callback<CancelHandle<Dictation>> link(currentStopToken(),
                                                           CancelHandle<Dictation>{take});
    co_return co_await take;
}

Task<Dictation> DictationSession::runTake(std::shared_ptr<DictationSession> self, Uuid take,
                                          Date startedAt) {
    std::exception_ptr failure;
    std::optional<Dictation> record;
    try {
        if (self->parts_.recorder) {
            co_await self->parts_.recorder->start(take);
            self->recording_ = true;
        }
        std::string rawText = co_await captureLoop(self);
        LatencyTrace::mark("engine finished");
        self->reduce(RecordingAction::endOfSpeech());
        // The recording closes while the text is polished and delivered (its stop began at the
        // finish); only the record needs its audio.
        ClosingRecording closing;
        if (self->parts_.recorder) {
            if (!self->recorderStop_) {
                self->recorderStop_ = spawn(currentExecutor(), stopRecorder(self->parts_.recorder));
            }
            self->recording_ = false;
            closing = *self->recorderStop_;
        }
        record =
            co_await polishAndSave(self, std::move(rawText), take, startedAt, std::move(closing));
    } catch (...) {
        failure = std::current_exception();
    }
    self->parts_.interruptionResume->stopObserving();
    self->takeID_.reset();
    self->recorderStop_.reset();
    self->recording_ = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*record);
}

Task<std::string> DictationSession::captureLoop(std::shared_ptr<DictationSession> self) {
    self->assign(self->captureWasInterrupted_, false, Property::captureWasInterrupted);
    self->assign(self->captureRecoveredFromMidStreamFailure_, false,
                 Property::captureRecoveredFromMidStreamFailure);
    self->assign(self->midStreamFailure_, std::optional<OrluneError>(), Property::midStreamFailure);
    self->assign(self->resumeCount_, 0, Property::resumeCount);
    self->assign(self->savePending_, false, Property::savePending);
    while (true) {
        Stream<TranscriptEvent> stream =
            self->parts_.transcriber->transcribe(self->parts_.locale, self->parts_.vocabulary);
        bool sawInterruption = false;
        std::exception_ptr failure;
        try {
            while (auto event = co_await stream.next()) {
                RecordingState next = self->state_;
                if (next.phase.is(Kind::listening) || next.phase.is(Kind::transcribing)) {
                    next.applyTranscriptEvent(*event);
                }
                self->setState(std::move(next));
                self->keepWords();
                sawInterruption = sawInterruption || event->isInterrupted();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure && isCancelled()) {
            failure = std::make_exception_ptr(Cancelled());
        }
        if (failure) {
            std::string kept = co_await endOfFailedStream(self, failure);
            co_return kept;
        }
        const PauseState& pauses = self->pauses_;
        if (!sawInterruption && (self->stopRequested_ || (!pauses.pending && !pauses.restart))) {
            co_return self->state_.finalText;
        }

        // The stream ended for a pause, a restart or a device interruption.
        self->reduce(RecordingAction::interruptedBySystem());
        if (self->pauses_.restart && !sawInterruption) {
            PauseState next = self->pauses_;
            next.restart = false;
            self->setPauses(std::move(next));
            co_await resumeCapture(self);
            continue;
        }
        // A device interruption wins over a pause or restart asked meanwhile; both requests are
        // spent, so a later pause or restart of this take is not refused.
        PauseState waiting = self->pauses_;
        waiting.byYou = !sawInterruption;
        waiting.pending = false;
        waiting.restart = false;
        self->setPauses(std::move(waiting));
        const bool resumes = co_await waitForResumeDecision(self, sawInterruption);
        PauseState after = self->pauses_;
        after.byYou = false;
        self->setPauses(std::move(after));
        if (!resumes) {
            if (sawInterruption) {
                self->assign(self->captureWasInterrupted_, true, Property::captureWasInterrupted);
            }
            co_return self->state_.heldTranscript;
        }
        co_await resumeCapture(self);
    }
}

Task<std::string> DictationSession::endOfFailedStream(std::shared_ptr<DictationSession> self,
                                                      std::exception_ptr failure) {
    if (isCancellation(failure)) {
        co_await discardRecording(self);
        self->setState(RecordingState{});
        throw Cancelled();
    }
    const OrluneError error = TakeFailure::captureError(failure);
    std::string kept = text::trimmed(self->state_.finalText);
    if (!kept.empty()) {
        // The words heard so far are the take; what failed goes into its summary.
        OrluneLog::dictation().error("Transcriber failed mid-take, keeping the words so far: " +
                                     TakeFailure::reason(error));
        self->assign(self->captureRecoveredFromMidStreamFailure_, true,
                     Property::captureRecoveredFromMidStreamFailure);
        self->assign(self->midStreamFailure_, std::optional<OrluneError>(error),
                     Property::midStreamFailure);
        co_return kept;
    }
    co_await discardRecording(self);
    self->assign(self->keptUpload_, keptRecordingOf(failure), Property::keptUpload);
    self->reduce(RecordingAction::failed(error));
    std::rethrow_exception(failure);
}

Task<bool> DictationSession::waitForResumeDecision(std::shared_ptr<DictationSession> self,
                                                   bool afterInterruption) {
    if (self->stopRequested_ || isCancelled()) {
        co_return false;
    }
    auto gate = std::make_shared<ResumeGate>();
    PauseState withGate = self->pauses_;
    withGate.gate = gate;
    self->setPauses(std::move(withGate));

    std::vector<Task<bool>> children;
    children.push_back(gate->wait());
    if (afterInterruption) {
        children.push_back(waitForInterruptionToEnd(self->parts_.interruptionResume));
    } else {
        children.push_back(falseAfter(self->pauses_.limit));
    }
    const Handle<bool> wait = spawn(currentExecutor(), raceForDecision(std::move(children)));
    self->setResumeWait(wait);
    bool answer = false;
    {
        const std::stop_callback<CancelHandle<bool>> link(currentStopToken(),
                                                          CancelHandle<bool>{wait});
        answer = co_await wait;
    }
    const bool decision = answer && !self->stopRequested_ && !isCancelled();
    self->setResumeWait(std::nullopt);
    PauseState cleared = self->pauses_;
    cleared.gate = nullptr;
    self->setPauses(std::move(cleared));
    co_return decision;
}

Task<void> DictationSession::resumeCapture(std::shared_ptr<DictationSession> self) {
    if (self->beforeResume_) {
        const BeforeResume action = self->beforeResume_;
        co_await action();
    }
    self->assign(self->resumeCount_, self->resumeCount_ + 1, Property::resumeCount);
    self->reduce(RecordingAction::resumed());
    self->parts_.interruptionResume->startObserving();
    self->parts_.transcriber->beginRun();
}

Task<std::optional<RecordedAudio>>
DictationSession::closedRecording(std::shared_ptr<DictationSession> self,
                                  ClosingRecording closing) {
    std::optional<RecordedAudio> audio;
    if (closing) {
        audio = co_await *closing;
        LatencyTrace::mark("recording closed");
    }
    self->assign(self->lastRecordedAudio_, audio, Property::lastRecordedAudio);
    co_return audio;
}

Task<Dictation> DictationSession::polishAndSave(std::shared_ptr<DictationSession> self,
                                                std::string rawText, Uuid take, Date startedAt,
                                                ClosingRecording closing) {
    std::string finalText = rawText;
    std::string base;
    if (!self->captureRecoveredFromMidStreamFailure_) {
        std::optional<RefinedText> refined;
        std::exception_ptr failure;
        try {
            refined = co_await self->parts_.refiner->refine(rawText, self->parts_.style);
        } catch (...) {
            failure = std::current_exception();
        }
        if (isCancellation(failure) || isCancelled()) {
            const std::optional<RecordedAudio> audio =
                co_await closedRecording(self, std::move(closing));
            self->deleteAudio(audio);
            self->assign(self->lastRecordedAudio_, std::optional<RecordedAudio>(),
                         Property::lastRecordedAudio);
            self->setState(RecordingState{});
            throw Cancelled();
        }
        if (failure) {
            base = kPolishFailedSummary;
        } else if (text::isBlank(refined->text) && !text::isBlank(rawText)) {
            // Polishing that leaves nothing of spoken words failed: the words are the result.
            base = kPolishFailedSummary;
        } else {
            finalText = refined->text;
            base = refined->summary();
        }
    }
    self->reduce(RecordingAction::cleaned(finalText));
    self->reduce(RecordingAction::summarized(self->makeCleanupSummary(base)));

    Dictation record;
    record.id = take;
    record.createdAt = startedAt;
    record.rawText = std::move(rawText);
    record.cleanedText = std::move(finalText);
    record.duration = Duration::fromSeconds(self->parts_.clock->now().secondsSince(startedAt));
    record.localeIdentifier = self->parts_.locale;
    record.engine = self->parts_.transcriber->engine();
    LatencyTrace::mark("cleanup finished");
    if (!text::isBlank(record.text()) && !isCancelled()) {
        // Delivered while the recording closes and the record is saved: neither holds the
        // text back.
        self->assign(self->readyText_, std::optional<std::string>(record.text()),
                     Property::readyText);
    }
    std::optional<RecordedAudio> audio = co_await closedRecording(self, std::move(closing));
    record.audio = audio;
    co_await save(self, record, std::move(audio));
    LatencyTrace::mark("saved");
    co_return record;
}

Task<void> DictationSession::save(std::shared_ptr<DictationSession> self, Dictation record,
                                  std::optional<RecordedAudio> audio) {
    if (isCancelled()) {
        self->deleteAudio(audio);
        self->assign(self->lastRecordedAudio_, std::optional<RecordedAudio>(),
                     Property::lastRecordedAudio);
        self->assign(self->lastDictation_, std::optional<Dictation>(), Property::lastDictation);
        self->setState(RecordingState{});
        throw Cancelled();
    }
    if (text::isBlank(record.text())) {
        self->deleteAudio(audio);
        self->assign(self->lastRecordedAudio_, std::optional<RecordedAudio>(),
                     Property::lastRecordedAudio);
        self->assign(self->lastDictation_, std::optional<Dictation>(), Property::lastDictation);
        self->reduce(RecordingAction::failed(OrluneError::noSpeechDetected()));
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await self->parts_.store->saveDictation(record);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && !isCancelled()) {
        // A save that succeeds writes whatever waited; something still waiting is this one.
        self->assign(self->savePending_, self->parts_.store->pendingChangeCount() > 0,
                     Property::savePending);
        self->assign(self->lastDictation_, std::optional<Dictation>(record),
                     Property::lastDictation);
        self->reduce(RecordingAction::saved());
        co_return;
    }
    if (!failure || isCancellation(failure)) {
        co_await rollBack(self, std::move(record), std::move(audio));
        co_return;
    }
    // The take's audio stays on disk: a locked or full library must not cost the recording.
    const std::string reason = errorDescription(failure, kUnknownErrorReason);
    OrluneLog::dictation().error("Saving the dictation failed, its audio is kept: " + reason);
    self->assign(self->lastDictation_, std::optional<Dictation>(), Property::lastDictation);
    self->reduce(RecordingAction::failed(OrluneError::storeFailed(reason)));
    std::rethrow_exception(failure);
}

Task<void> DictationSession::rollBack(std::shared_ptr<DictationSession> self, Dictation record,
                                      std::optional<RecordedAudio> audio) {
    std::exception_ptr failure;
    try {
        Task<void> removal = deleteRecord(self->parts_.store, record.id);
        co_await shielded(std::move(removal));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        self->deleteAudio(audio);
        self->assign(self->lastRecordedAudio_, std::optional<RecordedAudio>(),
                     Property::lastRecordedAudio);
        self->assign(self->lastDictation_, std::optional<Dictation>(), Property::lastDictation);
        self->setState(RecordingState{});
        throw Cancelled();
    }
    // The record is still stored and points at its audio: both stay.
    self->assign(self->lastDictation_, std::optional<Dictation>(record), Property::lastDictation);
    self->reduce(RecordingAction::failed(
        OrluneError::storeFailed(errorDescription(failure, kUnknownErrorReason))));
    std::rethrow_exception(failure);
}

Task<void> DictationSession::discardRecording(std::shared_ptr<DictationSession> self) {
    if (!self->parts_.recorder) {
        co_return;
    }
    Task<std::optional<RecordedAudio>> stopping = stopRecording(self);
    const std::optional<RecordedAudio> audio = co_await shielded(std::move(stopping));
    self->deleteAudio(audio);
}

Task<std::optional<RecordedAudio>>
DictationSession::stopRecording(std::shared_ptr<DictationSession> self) {
    if (!self->parts_.recorder) {
        co_return std::nullopt;
    }
    if (!self->recorderStop_) {
        self->recorderStop_ = spawn(currentExecutor(), stopRecorder(self->parts_.recorder));
    }
    self->recording_ = false;
    const Handle<std::optional<RecordedAudio>> stop = *self->recorderStop_;
    co_return co_await stop;
}

std::optional<RecordedAudio> DictationSession::finishRecordingNow() {
    if (recording_ && !recorderStop_) {
        recording_ = false;
        return runBlocking(stopRecorder(parts_.recorder));
    }
    if (recorderStop_ && recorderStop_->done()) {
        try {
            return recorderStop_->get();
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void DictationSession::keepWords() {
    if (!parts_.transcripts || !parts_.recorder || !takeID_) {
        return;
    }
    const std::string& words =
        state_.liveTranscript.empty() ? state_.finalText : state_.liveTranscript;
    if (!words.empty()) {
        parts_.transcripts->keep(*takeID_, words);
    }
}

void DictationSession::dropWords() {
    if (parts_.transcripts && takeID_) {
        parts_.transcripts->remove(*takeID_);
    }
}

std::string DictationSession::makeCleanupSummary(const std::string& base) const {
    if (captureRecoveredFromMidStreamFailure_) {
        std::string summary = kMidStreamFailureSummary;
        if (midStreamFailure_) {
            summary += kSeparator + TakeFailure::reason(*midStreamFailure_);
        }
        return summary;
    }
    std::string s = base;
    if (usesOnlineSpeech()) {
        const std::string name = parts_.speechEngineName.value_or("");
        s = "Transcribed with " + (name.empty() ? std::string("API speech") : name) + kSeparator +
            base;
    }
    if (captureWasInterrupted_) {
        return "Stopped early by your device \u00B7 kept what you said \u00B7 " + s;
    }
    if (resumeCount_ >= 1) {
        const std::string count = resumeCount_ == 1 ? std::string("a pause")
                                                    : text::formatInteger(resumeCount_) + " pauses";
        return "Continued after " + count + kSeparator + s;
    }
    return s;
}

void DictationSession::deleteAudio(const std::optional<RecordedAudio>& audio) {
    // The words go with the audio of a take thrown away.
    dropWords();
    if (audio && parts_.audioStore) {
        parts_.audioStore->delete_(*audio);
    }
}

void DictationSession::setState(RecordingState state) {
    if (state == state_) {
        return;
    }
    state_ = std::move(state);
    observation_.notify(Property::state);
}

void DictationSession::reduce(const RecordingAction& action) {
    setState(RecordingState::reduce(state_, action));
}

void DictationSession::setPauses(PauseState pauses) {
    pauses_ = std::move(pauses);
    observation_.notify(Property::pauses);
}

void DictationSession::setResumeWait(std::optional<Handle<bool>> wait) {
    // Handles compare by identity: every wait is a new task, so any write is a change, except
    // clearing an already empty field.
    if (!wait && !resumeWait_) {
        return;
    }
    resumeWait_ = std::move(wait);
    observation_.notify(Property::resumeWait);
}

template <class T>
void DictationSession::assign(T& field, T value, Property property) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    observation_.notify(property);
}

} // namespace orlune
