#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/Task.hpp"

#include <stdexcept>
#include <utility>

namespace orlune {

// Runs `task` to completion on a RunLoopExecutor on the calling thread and returns its value
// (or rethrows). For tools, benchmarks and tests; never call it from a task or the main loop.
template <class T>
T runBlocking(Task<T> task) {
    RunLoopExecutor loop;
    Handle<T> handle = spawn(loop, std::move(task));
    loop.runUntil([&handle] { return handle.done(); });
    return handle.take();
}

// Spawns `task` on `executor`, runs it until idle (virtual time does not move) and returns
// its value or rethrows. Throws std::logic_error if the task is still suspended then (waiting
// for a timer or an event), after cancelling it and running until idle again.
template <class T>
T runUntilIdle(ManualExecutor& executor, Task<T> task) {
    Handle<T> handle = spawn(executor, std::move(task));
    executor.runUntilIdle();
    if (!handle.done()) {
        handle.cancel();
        executor.runUntilIdle();
        throw std::logic_error("the task did not finish while the executor ran until idle");
    }
    return handle.take();
}

} // namespace orlune
