#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"

#include "Core/Base/RawEnum.hpp"
#include "Core/Log/LatencyTrace.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "OrluneFeatures/QuickDictation/InsertionDelivery.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "OrluneFeatures/Session/RecordingCoordinator.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneSpeech/Permissions/DictationPermissions.hpp"

#include <stdexcept>
#include <utility>

namespace orlune {

namespace {

using Phase = RecordingPhase::Kind;

bool phaseIsOneOf(const std::shared_ptr<DictationSession>& session,
                  std::initializer_list<Phase> phases) {
    if (!session) {
        return false;
    }
    const Phase phase = session->state().phase.kind();
    for (const Phase candidate : phases) {
        if (phase == candidate) {
            return true;
        }
    }
    return false;
}

} // namespace

QuickDictationController::QuickDictationController(Inputs inputs)
    : coordinator_(std::move(inputs.coordinator))
    , driver_(std::move(inputs.driver))
    , settings_(std::move(inputs.settings))
    , targets_(std::move(inputs.targets))
    , reloadHistory_(std::move(inputs.reloadHistory))
    , permissions_(std::move(inputs.permissions))
    , refusedMicrophone_(std::move(inputs.refusedMicrophone))
    , mainExecutor_(inputs.mainExecutor)
    , keptUploads_(std::move(inputs.keptUploads)) {
    if (!coordinator_ || !driver_ || !settings_ || !targets_) {
        throw std::invalid_argument(
            "A quick-dictation controller needs a coordinator, a driver, the settings and a "
            "target capturer");
    }
    if (!permissions_) {
        permissions_ = [](DictationPermissionRequirement requirement) {
            return DictationPermissions::current(requirement);
        };
    }
    if (!mainExecutor_) {
        mainExecutor_ = &Executor::main();
    }
    driverSubscription_ = driver_->observe(DictationSessionDriver::Property::run, [this] {
        observation_.notify(Property::driverRunning);
    });
}

QuickDictationController::~QuickDictationController() = default;

void QuickDictationController::setOnDictationSaved(std::function<void(const Dictation&)> callback) {
    onDictationSaved_ = std::move(callback);
}

void QuickDictationController::setOnAutomaticInsertionFinished(std::function<void()> callback) {
    onAutomaticInsertionFinished_ = std::move(callback);
}

void QuickDictationController::setOnShortcutRunCancelled(std::function<void()> callback) {
    onShortcutRunCancelled_ = std::move(callback);
}

bool QuickDictationController::start(bool autoInsert) {
    // A live run keeps the target and flag it captured; a second start must not replace them.
    if (isBusy() || driver_->isRunning()) {
        OrluneLog::dictation().notice("dictation not started: a take is already running");
        return false;
    }
    // The coordinator would hand back another starter's live session; adopting it would let
    // this controller's cancel or run end reset and release a take that is not its own.
    if (coordinator_->hasLeasedSession() && coordinator_->activeSession() != session_) {
        OrluneLog::dictation().notice(
            "dictation not started: another take holds the recording session");
        return false;
    }

    std::shared_ptr<DictationSession> candidate = coordinator_->lease();
    auto run = std::make_shared<RunContext>();
    run->session = candidate;
    run->autoInsert = autoInsert;
    const bool accepted =
        driver_->start(candidate, [weak = weak_from_this(), coordinator = coordinator_,
                                   run](std::optional<Dictation> record) {
            return runEnded(weak, coordinator, run, std::move(record));
        });
    if (!accepted) {
        // Only a session that is not idle is refused here, and it is not this run's to keep.
        coordinator_->release(candidate);
        OrluneLog::dictation().notice("dictation not started: the session is not idle");
        return false;
    }

    if (pasteTask_) {
        pasteTask_->cancel();
    }
    if (capture_) {
        capture_->cancel();
    }
    delivery_.reset();
    assign(lastResult_, std::optional<std::string>(), Property::lastResult);
    assign(lastDictation_, std::optional<Dictation>(), Property::lastDictation);
    setOutcome(AutomaticInsertionOutcome::idle);
    assign(needsAccessibilityForPaste_, false, Property::needsAccessibilityForPaste);
    setKeptUpload(std::nullopt);
    setInsertionTarget(nullptr);
    assign(automaticallyInserts_, autoInsert, Property::automaticallyInserts);
    assign(targetName_, std::optional<std::string>(), Property::automaticInsertionTargetName);
    runStartedAt_ = mainExecutor_->now();
    stoppedAfter_.reset();
    setSession(std::move(candidate));
    // The run exists before the capture asks anyone anything: a release of a held shortcut
    // that comes meanwhile finishes this run instead of finding none.
    run->capture = spawn(*mainExecutor_, captureTarget(weak_from_this(), targets_, run));
    capture_ = run->capture;
    if (autoInsert) {
        deliverWhenReady(run);
    }
    return true;
}

void QuickDictationController::deliverWhenReady(const std::shared_ptr<RunContext>& run) {
    const std::weak_ptr<RunContext> weakRun = run;
    run->ready = run->session->observe(
        DictationSession::Property::readyText, [weak = weak_from_this(), weakRun] {
            const std::shared_ptr<QuickDictationController> self = weak.lock();
            const std::shared_ptr<RunContext> owner = weakRun.lock();
            if (!self || !owner || owner->delivery || self->session_ != owner->session) {
                return;
            }
            const std::optional<std::string>& ready = owner->session->readyText();
            if (!ready) {
                return;
            }
            // Delivered as soon as the text exists; the save goes on beside it.
            owner->deliveredText = *ready;
            owner->delivery = spawn(*self->mainExecutor_, deliver(owner, owner->deliveredText));
            self->delivery_ = owner->delivery;
        });
}

Task<AutomaticTextInsertion::Outcome>
QuickDictationController::deliver(std::shared_ptr<RunContext> run, std::string text) {
    LatencyTrace::mark("delivery started");
    // The target is captured beside the take; a short take may end before it is known.
    Task<void> captured = awaitCapture(run);
    co_await std::move(captured);
    Task<AutomaticTextInsertion::Outcome> delivering = InsertionDelivery::insertAndLog(
        std::move(text), run->target, TextInsertionIntent::automatic);
    const AutomaticTextInsertion::Outcome answer = co_await std::move(delivering);
    LatencyTrace::mark("delivery finished");
    co_return answer;
}

Task<void>
QuickDictationController::captureTarget(std::weak_ptr<QuickDictationController> weak,
                                        std::shared_ptr<InsertionTargetCapturing> targets,
                                        std::shared_ptr<RunContext> run) {
    Task<std::shared_ptr<InsertionTarget>> capturing = targets->captureFocusedTarget();
    run->target = co_await std::move(capturing);
    const std::shared_ptr<QuickDictationController> self = weak.lock();
    if (!self || self->session_ != run->session) {
        co_return;
    }
    const std::optional<std::string> applicationName =
        run->target ? run->target->applicationName() : std::nullopt;
    OrluneLog::dictation().notice(
        std::string("starting dictation \u2014 autoInsert:") +
        (run->autoInsert ? "true" : "false") + " target:" + applicationName.value_or("none") +
        " engine:" + std::string(rawValue(self->settings_->speechEngine())));
    self->setInsertionTarget(run->target);
    self->assign(self->targetName_, run->autoInsert ? applicationName : std::nullopt,
                 Property::automaticInsertionTargetName);
}

Task<void> QuickDictationController::awaitCapture(std::shared_ptr<RunContext> run) {
    if (run->capture) {
        // A cancelled capture ends without a target; delivery then finds none.
        try {
            co_await *run->capture;
        } catch (...) {
        }
    }
}

void QuickDictationController::toggle() {
    if (phaseIsOneOf(session_, {Phase::transcribing, Phase::finalizing})) {
        return;
    }
    if (driver_->isRunning()) {
        driver_->finish();
        return;
    }
    start(false);
}

void QuickDictationController::cancel() {
    const bool discardsShortcutRun = automaticallyInserts_ && session_ != nullptr;
    if (pasteTask_) {
        pasteTask_->cancel();
        setPasteTask(std::nullopt);
    }
    driver_->cancel();
    if (capture_) {
        capture_->cancel();
        capture_.reset();
    }
    if (delivery_) {
        delivery_->cancel();
        delivery_.reset();
    }
    if (session_) {
        coordinator_->release(session_);
        session_->reset();
    }
    setSession(nullptr);
    assign(lastResult_, std::optional<std::string>(), Property::lastResult);
    assign(lastDictation_, std::optional<Dictation>(), Property::lastDictation);
    setOutcome(AutomaticInsertionOutcome::idle);
    setKeptUpload(std::nullopt);
    assign(targetName_, std::optional<std::string>(), Property::automaticInsertionTargetName);
    setInsertionTarget(nullptr);
    assign(automaticallyInserts_, false, Property::automaticallyInserts);
    if (discardsShortcutRun && onShortcutRunCancelled_) {
        const std::function<void()> callback = onShortcutRunCancelled_;
        callback();
    }
}

bool QuickDictationController::isBusy() const {
    return phaseIsOneOf(session_,
                        {Phase::listening, Phase::paused, Phase::transcribing, Phase::finalizing});
}

DictationPermission QuickDictationController::permissionStatus() const {
    return permissions_(DictationPermissions::requirement(settings_->speechEngine()));
}

std::string QuickDictationController::displayText() const {
    if (lastResult_ && !isBusy()) {
        return *lastResult_;
    }
    if (!session_) {
        return {};
    }
    const RecordingState& state = session_->state();
    return state.finalText.empty() ? state.liveTranscript : state.finalText;
}

Task<void> QuickDictationController::runEnded(std::weak_ptr<QuickDictationController> weak,
                                              std::shared_ptr<RecordingCoordinator> coordinator,
                                              std::shared_ptr<RunContext> run,
                                              std::optional<Dictation> record) {
    // A take that heard no speech hands back a record it did not save; it is no result.
    if (record && !run->session->state().phase.is(Phase::done)) {
        record.reset();
    }
    // A take that kept nothing has no length to give.
    OrluneLog::dictation().notice(record ? "dictation finished: " +
                                               text::formatInteger(static_cast<std::int64_t>(
                                                   text::graphemeCount(record->text()))) +
                                               " chars"
                                         : std::string("dictation finished without a dictation"));
    coordinator->release(run->session);

    std::shared_ptr<QuickDictationController> self = weak.lock();
    if (!self || self->session_ != run->session) {
        co_return;
    }
    if (run->delivery && !run->delivery->done()) {
        // The text is on its way: the result, the history and the record's filing wait for it
        // rather than hold up the thread it is delivered from.
        self->setOutcome(AutomaticInsertionOutcome::inserting);
        self.reset();
        try {
            co_await *run->delivery;
        } catch (...) {
        }
        self = weak.lock();
        if (!self || self->session_ != run->session) {
            co_return;
        }
    }
    self->assign(self->lastResult_,
                 record ? std::optional<std::string>(record->text()) : std::nullopt,
                 Property::lastResult);
    self->assign(self->lastDictation_, record, Property::lastDictation);
    if (const auto& kept = run->session->keptUpload();
        kept && self->keptUploads_.sendAgain && self->keptUploads_.discard) {
        self->setKeptUpload(KeptUpload{*kept, false, std::nullopt});
    }
    const std::function<Task<void>()> reload = self->reloadHistory_;
    self.reset();
    if (reload) {
        Task<void> reloading = reload();
        co_await std::move(reloading);
    }

    self = weak.lock();
    if (!self || self->session_ != run->session) {
        co_return;
    }
    if (record && self->onDictationSaved_) {
        const std::function<void(const Dictation&)> callback = self->onDictationSaved_;
        callback(*record);
    }
    if (run->autoInsert) {
        std::optional<std::string> text;
        if (record) {
            text = record->text();
        }
        Task<void> inserting = performAutomaticInsertion(std::move(self), std::move(text), run);
        co_await std::move(inserting);
    }
}

void QuickDictationController::setSession(std::shared_ptr<DictationSession> session) {
    if (session == session_) {
        return;
    }
    session_ = std::move(session);
    sessionStateSubscription_ = {};
    sessionStopSubscription_ = {};
    if (session_) {
        sessionStateSubscription_ = session_->observe(DictationSession::Property::state, [this] {
            observation_.notify(Property::sessionState);
        });
        sessionStopSubscription_ =
            session_->observe(DictationSession::Property::stopRequested, [this] {
                if (session_ && session_->stopRequested() && !stoppedAfter_) {
                    stoppedAfter_ = mainExecutor_->now() - runStartedAt_;
                }
            });
    }
    observation_.notify(Property::session);
    observation_.notify(Property::sessionState);
}

void QuickDictationController::setInsertionTarget(std::shared_ptr<InsertionTarget> target) {
    if (target == insertionTarget_) {
        return;
    }
    insertionTarget_ = std::move(target);
    observation_.notify(Property::insertionTarget);
}

void QuickDictationController::setOutcome(AutomaticInsertionOutcome outcome) {
    assign(outcome_, outcome, Property::automaticInsertionOutcome);
}

void QuickDictationController::setPasteTask(std::optional<Handle<void>> task) {
    // Handles have no equality: every new task (or its removal) is a change.
    if (!task && !pasteTask_) {
        return;
    }
    pasteTask_ = std::move(task);
    observation_.notify(Property::pasteTask);
}

} // namespace orlune
