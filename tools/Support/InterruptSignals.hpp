#pragma once

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace orlune::tools {

// Ctrl+C and a polite kill. A tool takes them on a watch thread of its own rather than in a
// handler, so that it can hand them to its main loop as an ordinary event.
struct InterruptSignals {
    InterruptSignals() = delete;

    static sigset_t set() {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        return signals;
    }

    // Leaves them to the watch thread: called first thing in main, every thread started after
    // inherits the block.
    static void block() {
        const sigset_t signals = set();
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    }

    // Waits up to 100 ms for one; true when one came. The short wait lets the watch thread
    // notice that it should end.
    static bool awaitBriefly() {
        const sigset_t signals = set();
        const timespec poll100ms{0, 100'000'000};
        return sigtimedwait(&signals, nullptr, &poll100ms) > 0;
    }
};

} // namespace orlune::tools
