#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Errors/ErrorDescription.hpp"

#include <string>

namespace orlune::sherpatest {

// Runs `task` on the loop until it ends and returns its value (or throws its error).
template <class T>
T await(RunLoopExecutor& loop, Task<T> task) {
    Handle<T> handle = spawn(loop, std::move(task));
    loop.runUntil([&handle] { return handle.done(); });
    return handle.get();
}

// The error's user-facing text, or "" when the task succeeds.
template <class T>
std::string failureOf(RunLoopExecutor& loop, Task<T> task) {
    try {
        await(loop, std::move(task));
        return "";
    } catch (...) {
        return userFacingDescription(std::current_exception());
    }
}

inline Task<bool> granted() {
    co_return true;
}

} // namespace orlune::sherpatest
