/*
 * Brings up a libpulse loop thread with a context on it and turns its callbacks into blocking
 * calls. connect() starts the loop, takes the lock and sleeps in wait() until the context's state
 * callback or a timer signals; await() sleeps the same way for an operation. A failed connect
 * leaves its text in error_, which error() reads back.
 */
#include "OrluneSpeech/Audio/PulseConnection.hpp"

namespace orlune {

void PulseConnection::StopAndFree::operator()(pa_threaded_mainloop* loop) const noexcept {
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void PulseConnection::DisconnectAndUnref::operator()(pa_context* context) const noexcept {
    // Disconnecting changes the context's state, which would otherwise call back into the
    // connection being torn down.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

PulseConnection::PulseConnection(std::string clientName)
    : clientName_(std::move(clientName)) {}

PulseConnection::~PulseConnection() {
    // The context has to go under the lock while the loop still runs; the loop is stopped
    // afterwards by its own deleter, unlocked, because stopping joins a thread that needs the
    // lock.
    if (mainloop_ && context_) {
        pa_threaded_mainloop_lock(mainloop_.get());
        context_.reset();
        pa_threaded_mainloop_unlock(mainloop_.get());
    }
}

// A null loop_ turns both constructor and destructor into no-ops: before connect() there is
// nothing to lock, and libpulse forbids locking from the loop's own thread.
PulseConnection::Lock::Lock(const PulseConnection& connection)
    : loop_(connection.mainloop_ && pa_threaded_mainloop_in_thread(connection.mainloop_.get()) == 0
                ? connection.mainloop_.get()
                : nullptr) {
    if (loop_ != nullptr) {
        pa_threaded_mainloop_lock(loop_);
    }
}

PulseConnection::Lock::~Lock() {
    if (loop_ != nullptr) {
        pa_threaded_mainloop_unlock(loop_);
    }
}

void PulseConnection::signal() const {
    pa_threaded_mainloop_signal(mainloop_.get(), 0);
}

void PulseConnection::wait() const {
    pa_threaded_mainloop_wait(mainloop_.get());
}

void PulseConnection::await(pa_operation* operation) const {
    if (operation == nullptr) {
        return;
    }
    // A signal may be meant for something else, so the state is checked again after each wake-up.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        wait();
    }
    pa_operation_unref(operation);
}

std::string PulseConnection::serverNotRunning() const {
    const int code = context_ ? pa_context_errno(context_.get()) : PA_ERR_CONNECTIONREFUSED;
    return std::string("The sound server isn’t running (") + pa_strerror(code) + ").";
}

bool PulseConnection::isReady() const {
    return context_ && pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
}

std::string PulseConnection::error() const {
    Lock locked(*this);
    if (!error_.empty() || !attempted_ || isReady()) {
        return error_;
    }
    return kServerLost;
}

bool PulseConnection::connect() {
    if (!mainloop_) {
        pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
        if (loop == nullptr) {
            error_ = kServerUnreachable;
            return false;
        }
        // Freed by hand: the smart pointer's deleter would also stop a loop that never started, so
        // mainloop_ takes over only a running one.
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            error_ = kServerUnreachable;
            return false;
        }
        mainloop_.reset(loop);
    }
    // Taken only now, since a Lock made before mainloop_ is set would lock nothing.
    Lock locked(*this);
    if (isReady()) {
        return true;
    }
    if (attempted_) {
        if (error_.empty()) {
            error_ = kServerLost;
        }
        return false;
    }
    attempted_ = true;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_.get());
    context_.reset(pa_context_new(api, clientName_.c_str()));
    if (!context_) {
        error_ = kServerUnreachable;
        return false;
    }
    pa_context_set_state_callback(
        context_.get(),
        [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->signal(); }, this);
    if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error_ = serverNotRunning();
        return false;
    }
    // Created without a time, the timer stays idle until time_restart arms it for 5,000,000
    // microseconds from now. Without it a silent server would leave wait() asleep for good.
    pa_time_event* timer = api->time_new(
        api, nullptr,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
            auto* connection = static_cast<PulseConnection*>(self);
            connection->timedOut_ = true;
            connection->signal();
        },
        this);
    timeval deadline;
    pa_gettimeofday(&deadline);
    pa_timeval_add(&deadline, kConnectTimeout);
    api->time_restart(timer, &deadline);
    // wait() gives up the lock while asleep, which lets the loop thread run the callbacks.
    // Readiness is tested before the time-out, so a context that becomes ready just as the timer
    // fires still counts as connected.
    while (true) {
        const pa_context_state_t state = pa_context_get_state(context_.get());
        if (state == PA_CONTEXT_READY) {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            error_ = serverNotRunning();
            break;
        }
        if (timedOut_) {
            error_ = kServerSilent;
            break;
        }
        wait();
    }
    api->time_free(timer);
    return error_.empty();
}

} // namespace orlune
