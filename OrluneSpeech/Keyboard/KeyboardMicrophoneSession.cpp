/*
 * Runs the life of a keyboard voice session: open the microphone, record takes one at a time,
 * finish or drop them, close. The state is touched on the main executor, while folder and file
 * work goes through offMain, so each await is a point where another call may change the state. Two
 * counters detect that: generation_ changes with each activation or deactivation, takeGeneration_
 * with each new or cancelled take, and a task compares its saved number after resuming. The sink
 * carries the current writer to the audio thread; detaching it there comes before finishing or
 * discarding the take.
 */
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneSession.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneSpeech/Keyboard/KeyboardAudioBufferSink.hpp"
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneDriver.hpp"
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneError.hpp"
#include "OrluneSpeech/Online/DetachedWork.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"

#include <system_error>
#include <utility>

namespace orlune {

namespace {

using PendingTake = KeyboardAudioBufferSink::PendingTake;

// Wraps a plain function as a task so that spawn can run it on an executor. The function is taken
// by value and so lives in the coroutine's own frame.
template <class T>
Task<T> callHere(std::function<T()> work) {
    co_return work();
}

// Runs blocking file work away from the main executor: on `background` when given, else on a
// thread of its own. The await lasts until the work has returned, cancelled or not.
template <class T>
Task<T> offMain(Executor* background, std::function<T()> work) {
    if (background != nullptr) {
        Handle<T> handle = spawn(*background, callHere<T>(std::move(work)));
        T value = co_await handle;
        co_return value;
    }
    std::function<T(std::stop_token)> job = [work = std::move(work)](std::stop_token) {
        return work();
    };
    T value = co_await runDetached<T>(std::move(job));
    co_return value;
}

// Turns a false result into an exception carrying the folder and the error code, which then
// travels through the awaiting task to activate's caller.
std::filesystem::path privateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!ensurePrivateDirectory(folder, error)) {
        throw std::filesystem::filesystem_error("cannot keep keyboard takes here", folder, error);
    }
    return folder;
}

std::filesystem::path prepareTakesFolder(const std::optional<std::filesystem::path>& override) {
    if (override) {
        return privateFolder(*override);
    }
    // Every level is checked, not only the last: a link or another user's folder on the way
    // would put the takes where someone else can read or replace them.
    const std::filesystem::path caches = privateFolder(AppPaths::caches());
    // The parent is made and checked before the takes folder inside it. An override skips these
    // levels, and only the given folder itself is checked.
    privateFolder(caches / "DudezuVere");
    return privateFolder(KeyboardMicrophoneSession::defaultTakesFolder());
}

// Returns true only because offMain needs a value to hand back. A file that is already gone is no
// error, so two clean-ups may both try to remove it.
bool removeQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return true;
}

// Finishes a take's writer; none (and the file deleted) when nothing usable was written. A
// writer that failed counts as nothing usable, however many frames it wrote before.
Task<KeyboardAudioTake> finalize(Executor* background, PendingTake take) {
    std::function<std::optional<double>()> work = [take] {
        std::optional<double> seconds = take.writer->finish(true);
        // A length of 0 is treated like no length at all: the file is removed here, still off the
        // main executor, and the caller sees incompleteAudio.
        if (!seconds || *seconds <= 0) {
            removeQuietly(take.url);
            return std::optional<double>();
        }
        return seconds;
    };
    const std::optional<double> seconds = co_await offMain(background, std::move(work));
    if (!seconds) {
        throw KeyboardMicrophoneError::incompleteAudio();
    }
    co_return KeyboardAudioTake{take.url, *seconds};
}

// Drops a detached take and the outcome of a finish in flight, deleting their files.
Task<void> cleanUp(Executor* background, std::optional<PendingTake> pending,
                   std::optional<Handle<KeyboardAudioTake>> finishing) {
    // The pending take has its own writer, independent of the finish in flight, so it can be
    // discarded before waiting for that one.
    if (pending) {
        std::function<bool()> work = [take = *pending] {
            take.discard();
            return true;
        };
        co_await offMain(background, std::move(work));
    }
    if (!finishing) {
        co_return;
    }
    std::optional<KeyboardAudioTake> produced;
    try {
        KeyboardAudioTake take = co_await *finishing;
        produced = std::move(take);
    } catch (...) {
        // A failed finish produced no take, so there is no file to remove here, and its error is
        // the business of whoever called finishTake.
        produced.reset();
    }
    if (produced) {
        std::function<bool()> work = [url = produced->url] { return removeQuietly(url); };
        co_await offMain(background, std::move(work));
    }
}

} // namespace

std::filesystem::path KeyboardMicrophoneSession::defaultTakesFolder() {
    return AppPaths::caches() / "DudezuVere" / "KeyboardTakes";
}

KeyboardMicrophoneSession::KeyboardMicrophoneSession()
    : KeyboardMicrophoneSession(Options{}) {}

KeyboardMicrophoneSession::KeyboardMicrophoneSession(Options options)
    : driver_(options.driver ? std::move(options.driver)
                             : std::make_shared<KeyboardMicrophoneDriver>())
    , directoryOverride_(std::move(options.directoryOverride))
    , inputTimeout_(options.inputTimeout)
    , pollInterval_(options.pollInterval)
    , main_(options.mainExecutor != nullptr ? options.mainExecutor : &Executor::main())
    , background_(options.background)
    , makeWriter_(std::move(options.makeWriter))
    , sink_(std::make_shared<KeyboardAudioBufferSink>()) {}

KeyboardMicrophoneSession::~KeyboardMicrophoneSession() {
    if (monitor_) {
        monitor_->cancel();
    }
    // Closing the sink first means that a buffer arriving while the driver stops is ignored
    // instead of written to a take about to be dropped.
    sink_->stopAccepting();
    driver_->stop();
    std::optional<PendingTake> pending = sink_->detachTake();
    if (pending || finishing_) {
        // Outlives the session: it holds only what it drops.
        spawn(*main_, cleanUp(background_, std::move(pending), finishing_));
    }
}

// The strong reference passed as self keeps the session alive while the task exists. It requires a
// session owned by a shared_ptr; otherwise shared_from_this throws std::bad_weak_ptr.
Task<void> KeyboardMicrophoneSession::activate() {
    return runActivate(shared_from_this());
}

Task<KeyboardAudioTake> KeyboardMicrophoneSession::finishTake() {
    return runFinish(shared_from_this());
}

Task<void> KeyboardMicrophoneSession::cancelTake() {
    return runCancel(shared_from_this());
}

Task<void> KeyboardMicrophoneSession::deactivate() {
    return runDeactivate(shared_from_this());
}

Task<void> KeyboardMicrophoneSession::runActivate(std::shared_ptr<KeyboardMicrophoneSession> self) {
    if (self->starting_ || self->stopping_ || self->cancelling_ || self->finishing_ ||
        self->isActive_ || self->isRecording_) {
        throw KeyboardMicrophoneError::busy();
    }
    self->starting_ = true;
    const std::uint64_t generation = ++self->generation_;
    self->setLastFailure(std::nullopt);
    self->interrupted_ = false;
    // A closed sink is not reopened, so each activation needs a new one. It also starts the buffer
    // count at 0 and leaves late buffers of an earlier activation in the old sink.
    self->sink_ = std::make_shared<KeyboardAudioBufferSink>();

    std::exception_ptr failure;
    try {
        std::function<std::filesystem::path()> prepare = [override = self->directoryOverride_] {
            return prepareTakesFolder(override);
        };
        std::filesystem::path folder = co_await offMain(self->background_, std::move(prepare));
        checkCancellation();
        // A deactivation may have run during the await. If this activation was number 1, the
        // counter is then 2, and the microphone must not be opened any more.
        if (self->generation_ != generation) {
            throw Cancelled();
        }
        self->directory_ = std::move(folder);
        const std::weak_ptr<KeyboardMicrophoneSession> weak = self;
        Executor* main = self->main_;
        KeyboardMicrophoneDriving::Target target;
        target.sink = self->sink_;
        // The driver may call this from any thread, so it only posts to the main executor. The
        // weak pointer avoids a cycle, as the session owns the driver that keeps this callback.
        target.onInterrupted = [weak, main, generation] {
            main->post([weak, generation] {
                if (auto session = weak.lock()) {
                    session->interruptionReported(generation);
                }
            });
        };
        self->driver_->start(std::move(target));
        self->setActive(true);
        self->startMonitor();
    } catch (...) {
        failure = std::current_exception();
    }
    // If the number has moved on, the deactivation has already cleared the flag, and it may by now
    // belong to a newer activation.
    if (self->generation_ == generation) {
        self->starting_ = false;
    }
    if (!failure) {
        co_return;
    }
    // A newer activation or a deactivation owns the state now.
    if (self->generation_ == generation) {
        self->sink_->stopAccepting();
        self->driver_->stop();
        self->setActive(false);
        self->setLastFailure(userFacingDescription(failure));
    }
    std::rethrow_exception(failure);
}

void KeyboardMicrophoneSession::startMonitor() {
    monitor_ = spawn(*main_, monitorInput(weak_from_this(), generation_));
}

// Polls the sink until the activation ends. The strong pointer lives only within one pass, so the
// sleep does not keep the session alive, and the settings needed for sleeping are copied up front.
Task<void> KeyboardMicrophoneSession::monitorInput(std::weak_ptr<KeyboardMicrophoneSession> weak,
                                                   std::uint64_t generation) {
    std::chrono::nanoseconds interval{};
    std::chrono::nanoseconds timeout{};
    if (auto self = weak.lock()) {
        interval = self->pollInterval_;
        timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(self->inputTimeout_));
    }
    Executor& executor = currentExecutor();
    std::uint64_t seenBuffers = 0;
    Executor::TimePoint lastProgress = executor.now();
    for (;;) {
        co_await sleepFor(interval);
        const auto self = weak.lock();
        if (!self || self->generation_ != generation || !self->isActive_) {
            co_return;
        }
        const KeyboardAudioBufferSink::Snapshot snapshot = self->sink_->snapshot();
        if (self->isRecording_) {
            self->setInputLevel(snapshot.inputLevel);
        }
        const Executor::TimePoint now = executor.now();
        // Progress is timed from the poll that saw a new count. With the defaults, a count last
        // seen changing at 5.0 s closes the session at the first poll at or after 7.0 s.
        if (snapshot.bufferCount != seenBuffers) {
            seenBuffers = snapshot.bufferCount;
            lastProgress = now;
            continue;
        }
        // After a reported interruption silence is expected and the owner has been told, so it is
        // not reported again as missing input.
        if (self->interrupted_ || self->stopping_ || now - lastProgress < timeout) {
            continue;
        }
        // An open microphone that delivers nothing would record empty takes: close it and say so.
        OrluneLog::audio().error("Keyboard microphone delivered no audio; closing the session");
        // Dropping the handle first keeps the deactivation spawned below from cancelling this very
        // task. The failure is stored before the callback, which can therefore read it.
        self->monitor_.reset();
        self->setLastFailure(KeyboardMicrophoneError::noInput().what());
        if (self->onInterrupted_) {
            self->onInterrupted_();
        }
        spawn(*self->main_, self->deactivate());
        co_return;
    }
}

// Ignores reports from an earlier activation and repeats within this one. The session stays active
// and a running take stays attached, so finishTake can still deliver what was recorded.
void KeyboardMicrophoneSession::interruptionReported(std::uint64_t generation) {
    if (generation != generation_ || !isActive_ || interrupted_) {
        return;
    }
    OrluneLog::audio().notice("Keyboard microphone interrupted");
    interrupted_ = true;
    setLastFailure(KeyboardMicrophoneError::interrupted().what());
    if (onInterrupted_) {
        onInterrupted_();
    }
}

void KeyboardMicrophoneSession::beginTake() {
    if (!isActive_ || interrupted_ || !directory_) {
        throw KeyboardMicrophoneError::inactive();
    }
    if (isRecording_ || finishing_ || cancelling_ || stopping_) {
        throw KeyboardMicrophoneError::busy();
    }
    ++takeGeneration_;
    const std::filesystem::path url = *directory_ / (Uuid::random().uuidString() + ".m4a");
    std::shared_ptr<LiveAudioTap> writer =
        makeWriter_ ? makeWriter_() : std::make_shared<LiveAudioTap>();
    // The writer is begun before it is attached, because the audio thread may hand it a buffer as
    // soon as the sink has it. If begin throws, nothing is attached and the session is not
    // recording.
    writer->begin(url);
    sink_->attach(url, std::move(writer));
    setRecording(true);
    setInputLevel(0);
    setLastFailure(std::nullopt);
}

Task<KeyboardAudioTake>
KeyboardMicrophoneSession::runFinish(std::shared_ptr<KeyboardMicrophoneSession> self) {
    if (self->finishing_ || self->cancelling_ || self->stopping_) {
        throw KeyboardMicrophoneError::busy();
    }
    // Detaching first ends the flow of buffers to this writer, and makes a second finishTake find
    // no take.
    std::optional<PendingTake> pending = self->sink_->detachTake();
    if (!pending) {
        throw KeyboardMicrophoneError::noTake();
    }
    self->setRecording(false);
    self->setInputLevel(0);
    const std::uint64_t takeGeneration = self->takeGeneration_;
    const Finishing finishing = spawn(*self->main_, finalize(self->background_, *pending));
    // Shared through the member so that a cancellation can wait for the same finish and delete its
    // file.
    self->finishing_ = finishing;

    std::optional<KeyboardAudioTake> result;
    std::exception_ptr failure;
    try {
        KeyboardAudioTake take = co_await finishing;
        result = std::move(take);
    } catch (...) {
        failure = std::current_exception();
    }
    // If take 4 is finishing and cancelTake raises the counter to 5, the numbers differ here and
    // the caller gets Cancelled instead of a take whose file is being deleted.
    if (result && (self->takeGeneration_ != takeGeneration || isCancelled())) {
        // Overtaken by a cancellation, or the caller stopped waiting: nobody receives the file.
        std::function<bool()> work = [url = result->url] { return removeQuietly(url); };
        co_await offMain(self->background_, std::move(work));
        result.reset();
        failure = std::make_exception_ptr(Cancelled());
    }
    if (failure && self->takeGeneration_ == takeGeneration) {
        self->setLastFailure(userFacingDescription(failure));
    }
    // When overtaken, finishing_ is left to the cancellation, which clears it after its own
    // clean-up.
    if (self->takeGeneration_ == takeGeneration && self->finishing_) {
        self->finishing_.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*result);
}

Task<void> KeyboardMicrophoneSession::runCancel(std::shared_ptr<KeyboardMicrophoneSession> self) {
    if (self->cancellationWork_) {
        // Copied, since the first caller resets the member once the work is done.
        const Handle<void> running = *self->cancellationWork_;
        co_await running;
        co_return;
    }
    self->cancelling_ = true;
    // Raised before anything is awaited, so that a finish in flight sees itself overtaken when it
    // resumes.
    ++self->takeGeneration_;
    self->setRecording(false);
    self->setInputLevel(0);
    std::optional<PendingTake> pending = self->sink_->detachTake();
    std::optional<Finishing> finishing = self->finishing_;
    const Handle<void> work =
        spawn(*self->main_, cleanUp(self->background_, std::move(pending), std::move(finishing)));
    self->cancellationWork_ = work;
    co_await work;
    // Cleared only after the clean-up, so beginTake reports busy until the dropped files have been
    // dealt with.
    self->finishing_.reset();
    self->cancellationWork_.reset();
    self->cancelling_ = false;
}

Task<void>
KeyboardMicrophoneSession::runDeactivate(std::shared_ptr<KeyboardMicrophoneSession> self) {
    if (self->stopping_) {
        if (self->cancellationWork_) {
            const Handle<void> running = *self->cancellationWork_;
            co_await running;
        }
        co_return;
    }
    self->stopping_ = true;
    // Makes the monitor, queued interruption reports and an activation still preparing its folder
    // all recognise that they are out of date. That activation no longer clears starting_ itself,
    // so it is done here.
    ++self->generation_;
    self->starting_ = false;
    self->setActive(false);
    if (self->monitor_) {
        self->monitor_->cancel();
        self->monitor_.reset();
    }
    self->sink_->stopAccepting();
    self->driver_->stop();
    // Also runs when no take exists. If a cancellation is already running, this waits for that
    // one, and stopping_ stays set until it ends.
    co_await runCancel(self);
    self->stopping_ = false;
}

// The setters store the value before notifying, so an observer that reads the session sees the new
// state.
void KeyboardMicrophoneSession::setActive(bool value) {
    if (isActive_ != value) {
        isActive_ = value;
        observation_.notify(Property::isActive);
    }
}

void KeyboardMicrophoneSession::setRecording(bool value) {
    if (isRecording_ != value) {
        isRecording_ = value;
        observation_.notify(Property::isRecording);
    }
}

void KeyboardMicrophoneSession::setInputLevel(float value) {
    if (inputLevel_ != value) {
        inputLevel_ = value;
        observation_.notify(Property::inputLevel);
    }
}

// Compares the whole optional, so clearing an absent failure or storing the same text again
// notifies nobody.
void KeyboardMicrophoneSession::setLastFailure(std::optional<std::string> value) {
    if (lastFailure_ != value) {
        lastFailure_ = std::move(value);
        observation_.notify(Property::lastFailure);
    }
}

} // namespace orlune
