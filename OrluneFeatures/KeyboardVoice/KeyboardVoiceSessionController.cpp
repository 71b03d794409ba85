/*
 * Drives a voice session from start-up through polling to teardown, using coroutines that share
 * the controller's members. engage() spawns the start-up, which installs the store, asks for
 * permission, starts the microphone and only then opens the shared session and the poll loop. Each
 * tick sends a heartbeat, acts on the command that comes back and keeps the returned snapshot.
 * Errors caught in the start-up or a tick set a message and call requestStop(), whose stop
 * sequence waits for the running tasks before tearDown() drops what they share. Generation and
 * stop checks after waits catch a session that ended or was replaced meanwhile.
 */
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceSessionController.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"
#include "Core/Log/OrluneLog.hpp"

#include <stdexcept>

namespace orlune {

namespace {

// Returns true only when the value differs, so writing an equal value, such as clearing a message
// that is already empty, notifies nobody.
template <class T>
bool store(T& field, T value) {
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

std::string describe(const std::exception_ptr& error) {
    return userFacingDescription(error);
}

} // namespace

std::shared_ptr<KeyboardVoiceSessionController>
KeyboardVoiceSessionController::make(Options options) {
    return std::shared_ptr<KeyboardVoiceSessionController>(
        new KeyboardVoiceSessionController(std::move(options)));
}

// Without a store executor the initialiser of storeStrand_ throws, so make() fails and no
// controller comes into being.
KeyboardVoiceSessionController::KeyboardVoiceSessionController(Options options)
    : makeStore_(std::move(options.makeStore))
    , clock_(options.clock ? std::move(options.clock) : std::function<Date()>(&Date::now))
    , automaticallyPoll_(options.automaticallyPoll)
    , main_(options.main != nullptr ? *options.main : Executor::main())
    , storeStrand_(options.storeExecutor != nullptr
                       ? *options.storeExecutor
                       : throw std::invalid_argument("the controller needs a store executor"))
    , backgroundGrace_(options.backgroundGrace ? std::move(options.backgroundGrace)
                                               : std::make_shared<KeyboardVoiceBackgroundGrace>()) {
}

// Like the setters below, writes the field before notifying, so an observer that reads the
// property sees the new value.
void KeyboardVoiceSessionController::setIsEngaged(bool value) {
    if (store(isEngaged_, value)) {
        observation_.notify(Property::isEngaged);
    }
}
void KeyboardVoiceSessionController::setIsStarting(bool value) {
    if (store(isStarting_, value)) {
        observation_.notify(Property::isStarting);
    }
}
void KeyboardVoiceSessionController::setIsStopping(bool value) {
    if (store(isStopping_, value)) {
        observation_.notify(Property::isStopping);
    }
}
void KeyboardVoiceSessionController::setMessage(std::optional<std::string> value) {
    if (store(message_, std::move(value))) {
        observation_.notify(Property::message);
    }
}
void KeyboardVoiceSessionController::setSnapshot(std::optional<KeyboardVoiceSnapshot> value) {
    if (store(snapshot_, std::move(value))) {
        observation_.notify(Property::snapshot);
    }
}
void KeyboardVoiceSessionController::setTakeWasInterrupted(bool value) {
    if (store(takeWasInterrupted_, value)) {
        observation_.notify(Property::takeWasInterrupted);
    }
}
void KeyboardVoiceSessionController::setAmbientSource(std::optional<std::string> value) {
    if (store(ambientSource_, std::move(value))) {
        observation_.notify(Property::ambientSource);
    }
}

Task<void> KeyboardVoiceSessionController::join(Handle<void> handle) {
    // The tasks joined here report their own failures; only their end matters.
    try {
        co_await handle;
    } catch (...) {
    }
}

// Clears the message, snapshot and interruption flag here because tearDown() leaves them readable
// after a session ends. The new generation must be set before the spawn, since the start-up
// carries a copy of it.
void KeyboardVoiceSessionController::engage(KeyboardVoiceSessionContext context) {
    if (isEngaged_) {
        return;
    }
    setIsEngaged(true);
    setIsStarting(true);
    setIsStopping(false);
    setMessage(std::nullopt);
    setSnapshot(std::nullopt);
    setTakeWasInterrupted(false);
    setAmbientSource(std::nullopt);
    startedAt_ = clock_();
    generation_ = Uuid::random();
    context_ = context;
    startupTask_ = spawn(main_, startUp(shared_from_this(), std::move(context), generation_));
}

// Checks isStopping_ after the waits on the store, the permission and the microphone, and simply
// returns when it is set: stopSession() joins this task and does the cleaning up.
Task<void> KeyboardVoiceSessionController::startUp(Self self, KeyboardVoiceSessionContext context,
                                                   Uuid generation) {
    try {
        auto ipc = KeyboardVoiceIPC::make(self->storeStrand_);
        co_await ipc->installStore(self->makeStore_);
        self->ipc_ = ipc;
        if (self->isStopping_) {
            co_return;
        }
        co_await context.requestPermission();
        if (self->isStopping_) {
            co_return;
        }
        // Set before the start is awaited, so that the stop sequence also stops a microphone whose
        // start failed or was overtaken by a stop.
        self->microphoneAttempted_ = true;
        co_await context.microphone.start();
        if (self->isStopping_) {
            co_return;
        }
        const Date now = self->clock_();
        std::string disclosure = context.processingDisclosure();
        const KeyboardVoiceSnapshot snapshot =
            co_await ipc->startSession(kSessionLifetimeSeconds, std::move(disclosure), now);
        // Stored even when a stop has begun: closeAdmission() needs the session ID from this
        // snapshot to end the session just created.
        self->setSnapshot(snapshot);
        if (self->generation_ == generation && !self->isStopping_) {
            self->setIsStarting(false);
            if (self->automaticallyPoll_) {
                self->startPolling(generation);
            }
        }
    } catch (...) {
        self->setMessage(describe(std::current_exception()));
        self->requestStop();
    }
}

void KeyboardVoiceSessionController::startPolling(const Uuid& generation) {
    pollTask_ = spawn(main_, poll(weak_from_this(), generation));
}

// Each round locks the weak pointer anew and ends when the controller is gone, stopping or on
// another generation. The pause follows the tick, so a tick of 0.1 s gives a round of about 0.5 s,
// not 0.4 s.
Task<void> KeyboardVoiceSessionController::poll(std::weak_ptr<KeyboardVoiceSessionController> weak,
                                                Uuid generation) {
    for (;;) {
        if (isCancelled()) {
            co_return;
        }
        std::optional<Task<void>> step;
        {
            // Held only while the step is made: the loop must not keep the controller alive.
            const auto self = weak.lock();
            if (!self || self->generation_ != generation || self->isStopping_) {
                co_return;
            }
            step.emplace(self->tick(self->clock_()));
        }
        co_await std::move(*step);
        try {
            // tearDown() cancels this task, which ends the pause with Cancelled; that is a normal
            // end, so it sets no message.
            co_await sleepFor(kPollPause);
        } catch (const Cancelled&) {
            co_return;
        } catch (...) {
            if (const auto self = weak.lock()) {
                self->setMessage(describe(std::current_exception()));
                self->requestStop();
            }
            co_return;
        }
    }
}

Task<void> KeyboardVoiceSessionController::tick(Date now) {
    return runTickEntry(shared_from_this(), now);
}

// A caller that finds a tick running only waits for it, and its own `now` goes unused. Ticks do
// nothing before the start-up has finished or once a stop has begun.
Task<void> KeyboardVoiceSessionController::runTickEntry(Self self, Date now) {
    if (self->tickTask_) {
        const Handle<void> running = *self->tickTask_;
        co_await join(running);
        co_return;
    }
    if (!self->isEngaged_ || self->isStarting_ || self->isStopping_) {
        co_return;
    }
    const Uuid generation = self->generation_;
    const Handle<void> running = spawn(self->main_, runTick(self, now, generation));
    self->tickTask_ = running;
    co_await join(running);
    // A new engagement may have begun during the wait; its tick handle must not be cleared here.
    if (self->generation_ == generation) {
        self->tickTask_.reset();
    }
}

// Gives a phase only while the take is transcribing or finalizing, the latter mapped to polishing;
// otherwise the heartbeat gets none.
std::optional<KeyboardVoicePhase> KeyboardVoiceSessionController::takePhase() const {
    if (!take_) {
        return std::nullopt;
    }
    switch (take_->session->phase().kind()) {
    case RecordingPhase::Kind::transcribing:
        return KeyboardVoicePhase::transcribing;
    case RecordingPhase::Kind::finalizing:
        return KeyboardVoicePhase::polishing;
    default:
        return std::nullopt;
    }
}

Task<void> KeyboardVoiceSessionController::runTick(Self self, Date now, Uuid generation) {
    if (!self->ipc_ || !self->snapshot_) {
        co_return;
    }
    // The session ID, request, phase and IPC object are copied before the wait, because the
    // members can change while the heartbeat runs on the store's executor.
    const Uuid sessionID = self->snapshot_->sessionID;
    const std::optional<KeyboardVoiceRequest> request = self->request_;
    const std::optional<KeyboardVoicePhase> phase = self->takePhase();
    float level = 0;
    if (self->context_) {
        level = self->context_->microphone.inputLevel();
    }
    const auto ipc = self->ipc_;
    KeyboardVoiceIPC::Update update;
    try {
        update = co_await ipc->heartbeat(sessionID, request, level, phase, now);
    } catch (...) {
        self->setMessage(describe(std::current_exception()));
        self->requestStop();
        co_return;
    }
    // A reply for an earlier engagement must not act on, or overwrite the snapshot of, the present
    // one.
    if (self->generation_ != generation) {
        co_return;
    }
    if (update.command) {
        co_await handle(self, *update.command, generation);
    }
    self->setSnapshot(update.snapshot);
    // The session can also be closed in the shared store, in which case the host follows with its
    // own stop.
    if (!update.snapshot.acceptingCommands) {
        self->requestStop();
    }
}

// Runs inside the tick, so further ticks wait until the command has been dealt with. An action
// that matches none of the four tested kinds stops the session.
Task<void> KeyboardVoiceSessionController::handle(Self self, KeyboardVoiceCommand command,
                                                  Uuid generation) {
    using Command = KeyboardVoiceCommand;
    if (const auto* start = std::get_if<Command::Start>(&command.action)) {
        const KeyboardVoiceRequest request = start->request;
        // The earlier take or reshape must end before a new take replaces it; the generation is
        // checked again after that wait.
        if (self->recordTask_) {
            const Handle<void> running = *self->recordTask_;
            co_await join(running);
        }
        if (self->generation_ == generation) {
            self->beginTake(request, command.sessionID, generation);
        }
    } else if (const auto* transform = std::get_if<Command::Transform>(&command.action)) {
        const KeyboardTransformRequest request = transform->request;
        co_await startReshape(self, request, command.sessionID, generation);
    } else if (const auto* finish = std::get_if<Command::Finish>(&command.action)) {
        // A finish that names another request is ignored, so a late one cannot end a newer take.
        if (self->request_ && self->request_->id == finish->requestID && self->take_) {
            self->take_->session->finish();
        }
    } else if (const auto* cancel = std::get_if<Command::Cancel>(&command.action)) {
        const Uuid requestID = cancel->requestID;
        co_await cancelTake(self, requestID);
    } else {
        self->requestStop();
    }
}

Task<void> KeyboardVoiceSessionController::stop() {
    return runStop(shared_from_this());
}

Task<void> KeyboardVoiceSessionController::runStop(Self self) {
    self->requestStop();
    if (self->stopTask_) {
        // Copied because tearDown() resets stopTask_ while this coroutine still waits on it. When
        // nothing is engaged there is no stop task and the call returns at once.
        const Handle<void> stopping = *self->stopTask_;
        co_await join(stopping);
    }
}

// stopTask_ is the guard against a second sequence. isStopping_ is raised before the spawn, so the
// start-up, the poll loop and new ticks see it even before the sequence runs.
void KeyboardVoiceSessionController::requestStop() {
    if (!isEngaged_ || stopTask_) {
        return;
    }
    setIsStopping(true);
    stopTask_ = spawn(main_, stopSession(shared_from_this()));
}

void KeyboardVoiceSessionController::interruptTake() {
    if (!isEngaged_) {
        return;
    }
    setTakeWasInterrupted(true);
    requestStop();
}

// The message is set even when nothing is engaged; only the stop is then skipped.
void KeyboardVoiceSessionController::fail(std::string message) {
    setMessage(std::move(message));
    requestStop();
}

// The order matters: closing admission first keeps new commands out, and each task is joined
// before the members it uses are dropped.
Task<void> KeyboardVoiceSessionController::stopSession(Self self) {
    // 1: no more commands from the keyboard.
    co_await closeAdmission(self);
    // 2, 3: the start-up sees isStopping and ends; it may have made the session meanwhile.
    if (self->startupTask_) {
        const Handle<void> startup = *self->startupTask_;
        co_await join(startup);
    }
    // The first call did nothing if the start-up had not yet stored a snapshot; this one closes a
    // session opened since.
    co_await closeAdmission(self);
    // 4: the tick in flight.
    if (self->tickTask_) {
        const Handle<void> ticking = *self->tickTask_;
        co_await join(ticking);
    }
    // 5: the take ends its capture.
    if (self->take_) {
        // Events are read and discarded until the stream ends, so the capture is over before the
        // microphone stops.
        self->take_->session->finish();
        const auto capture = self->take_->captureFinished;
        while (auto event = co_await capture->next()) {
        }
    }
    // 6: the microphone.
    if (self->microphoneAttempted_) {
        if (self->context_) {
            // The local copy keeps the callable alive for as long as its task is awaited.
            const auto stopMicrophone = self->context_->microphone.stop;
            co_await stopMicrophone();
        }
        // tearDown() does not reset this flag; left set, it would make a later engagement stop a
        // microphone it never tried to start.
        self->microphoneAttempted_ = false;
    }
    // 7: the take or reshape in flight publishes its outcome.
    if (self->recordTask_) {
        const Handle<void> recording = *self->recordTask_;
        co_await join(recording);
    }
    // 8: a completed result stays for the keyboard to claim.
    const bool completed =
        self->snapshot_ && self->snapshot_->phase == KeyboardVoicePhase::completed;
    if (!completed) {
        co_await closeAdmission(self);
    }
    // 9.
    self->tearDown();
}

// Runs without a wait, so no other main-executor task sees it half done. isEngaged_ falls only
// after the old state is released, because engage() accepts a new context from then on.
void KeyboardVoiceSessionController::tearDown() {
    if (pollTask_) {
        // The cancel is what ends the loop: once isStopping_ is false again and the generation is
        // unchanged, the loop's own check would let it go on.
        pollTask_->cancel();
    }
    pollTask_.reset();
    tickTask_.reset();
    startupTask_.reset();
    recordTask_.reset();
    take_.reset();
    request_.reset();
    cancelledRequestID_.reset();
    setAmbientSource(std::nullopt);
    context_.reset();
    ipc_.reset();
    setIsStarting(false);
    setIsStopping(false);
    setIsEngaged(false);
    stopTask_.reset();
}

// Does nothing until both the IPC object and a snapshot exist. Failures are caught here so that
// the stop sequence still goes on to the microphone and the teardown.
Task<void> KeyboardVoiceSessionController::closeAdmission(Self self) {
    if (!self->ipc_ || !self->snapshot_) {
        co_return;
    }
    const Uuid sessionID = self->snapshot_->sessionID;
    const Date now = self->clock_();
    const auto ipc = self->ipc_;
    try {
        std::optional<KeyboardVoiceSnapshot> after = co_await ipc->endSession(sessionID, now);
        self->setSnapshot(std::move(after));
    } catch (...) {
        const std::string text = describe(std::current_exception());
        // An earlier message, often the reason for the stop, is kept; this error then appears only
        // in the log.
        if (!self->message_) {
            self->setMessage(text);
        }
        OrluneLog::dictation().error("Keyboard voice admission failed: " + text);
    }
}

} // namespace orlune
