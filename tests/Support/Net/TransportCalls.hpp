#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Net/URLError.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace orlune::testsupport {

// A GET request for `url`; throws std::invalid_argument when it does not parse.
URLRequest requestFor(const std::string& url);

// The body as text.
std::string text(const PrivateHTTPTransport::Body& body);

// Runs any task to its end on `loop` and returns its value (or rethrows).
template <class T>
T awaitOn(RunLoopExecutor& loop, Task<T> task) {
    auto handle = spawn(loop, std::move(task));
    loop.runUntil([&handle] { return handle.done(); });
    return handle.take();
}

// Runs a request to its end on `loop`. Make the loop before the transport, so that the
// transport's network thread has stopped before the loop it posts to goes away.
HTTPTransport::Result await(RunLoopExecutor& loop, Task<HTTPTransport::Result> task);

// The URLError a request fails with; a test failure (and unknown) when it succeeds.
URLError::Code failureCode(RunLoopExecutor& loop, PrivateHTTPTransport& transport,
                           URLRequest request);

// Waits, for real, until `condition` holds or `limit` passes; for what a server observes.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace orlune::testsupport
