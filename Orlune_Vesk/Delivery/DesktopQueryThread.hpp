#pragma once

#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Race.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Task.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

struct _GMainContext;
struct _GMainLoop;

namespace orlune {

// A thread that delivery's questions to other processes run on, one at a time, so that the GUI
// thread only awaits answers, each with a deadline. There are two: one for the accessibility
// bus and one for the X server, so a round trip to the server never waits behind a slow
// application. libatspi is process-wide state that blocks in D-Bus calls into other
// applications and, while it waits, dispatches its main context; on the GUI thread that
// re-entered Qt's loop (a hot key's release was handled in the middle of a start) and held the
// clipboard's answers back from the application that was pasting. Here it runs on a GLib main
// context of its own. Each thread lives for the rest of the process once started.
class DesktopQueryThread {
public:
    // The thread every libatspi call runs on, started on first use.
    static DesktopQueryThread& accessibility();
    // The thread the X server's round trips run on.
    static DesktopQueryThread& xServer();

    DesktopQueryThread(const DesktopQueryThread&) = delete;
    DesktopQueryThread& operator=(const DesktopQueryThread&) = delete;

    // Runs `job` on the thread, after the jobs posted before it. Any thread.
    void post(std::function<void()> job);
    // True on the thread itself.
    bool isCurrent() const;

    // Runs `job` on the thread and waits for its answer at most `deadline`; none when the job
    // threw or did not answer in time (it still runs to its end there, bounded by libatspi's
    // call time-outs). Resumes on the caller's executor; never blocks it.
    template <class R>
    Task<std::optional<R>> ask(std::function<R()> job, std::chrono::milliseconds deadline) {
        CompletionSource<std::optional<R>> source;
        post([source, job = std::move(job)] {
            try {
                source.resolve(std::optional<R>(job()));
            } catch (...) {
                source.resolve(std::optional<R>());
            }
        });
        Task<std::optional<R>> race = raceFirst(answer<R>(source), expire<R>(deadline));
        std::optional<R> out;
        try {
            out = co_await std::move(race);
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            // The thread dropped the job unanswered.
        }
        co_return out;
    }

private:
    DesktopQueryThread();
    void run();

    template <class R>
    static Task<std::optional<R>> answer(CompletionSource<std::optional<R>> source) {
        std::optional<R> value = co_await source.completion();
        co_return value;
    }
    template <class R>
    static Task<std::optional<R>> expire(std::chrono::milliseconds deadline) {
        co_await sleepFor(deadline);
        co_return std::optional<R>();
    }

    _GMainContext* context_ = nullptr;
    _GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

} // namespace orlune
