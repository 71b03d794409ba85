#pragma once

#include <pulse/pulseaudio.h>

#include <memory>
#include <string>

namespace orlune {

// One connection to the sound server, on a libpulse threaded main loop of its own: the loop,
// the context and the waiting every caller needs (connect with a time-out, await an operation).
// Callbacks run on the loop's thread with the loop locked; everyone else takes a Lock.
class PulseConnection {
public:
    // Touches nothing; `clientName` is what the server lists the client as.
    explicit PulseConnection(std::string clientName);
    // Disconnects and stops the loop; the caller has released its streams first.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Starts the loop and connects, waiting up to kConnectTimeout; true once the context is
    // ready. One attempt per connection: a later call after a failure or a lost connection is
    // false. Not locked (takes the lock itself).
    bool connect();
    // Why the connection failed or was lost, in words a user can read; empty while it is good.
    std::string error() const;
    bool isReady() const;

    pa_threaded_mainloop* mainloop() const { return mainloop_.get(); }
    pa_context* context() const { return context_.get(); }

    // Locks the loop unless the caller is the loop's own thread (a callback).
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // Wakes whoever waits in wait(); from callbacks.
    void signal() const;
    // Waits for a signal; locked, never on the loop's thread.
    void wait() const;
    // Waits until `operation` has finished (or the connection dropped) and releases it; locked.
    void await(pa_operation* operation) const;

    static constexpr pa_usec_t kConnectTimeout = 5 * PA_USEC_PER_SEC;

    // The texts of the failures every sound-server client says alike.
    static constexpr const char* kServerUnreachable = "The sound server could not be contacted.";
    static constexpr const char* kServerLost = "The connection to the sound server was lost.";
    static constexpr const char* kServerSilent = "The sound server did not answer.";
    // "The sound server isn’t running (<libpulse's reason>)."
    std::string serverNotRunning() const;

private:
    struct StopAndFree {
        void operator()(pa_threaded_mainloop* loop) const noexcept;
    };
    struct DisconnectAndUnref {
        void operator()(pa_context* context) const noexcept;
    };

    std::string clientName_;
    std::unique_ptr<pa_threaded_mainloop, StopAndFree> mainloop_;
    // Declared after the loop: released first, with the loop still there to lock.
    std::unique_ptr<pa_context, DisconnectAndUnref> context_;
    std::string error_;
    bool attempted_ = false;
    bool timedOut_ = false;
};

} // namespace orlune
