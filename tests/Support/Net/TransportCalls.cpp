#include "tests/Support/Net/TransportCalls.hpp"

#include "Core/Async/Handle.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace orlune::testsupport {

URLRequest requestFor(const std::string& url) {
    auto parsed = URL::parse(url);
    if (!parsed) {
        throw std::invalid_argument(url);
    }
    return URLRequest(*parsed);
}

std::string text(const PrivateHTTPTransport::Body& body) {
    return {body.begin(), body.end()};
}

HTTPTransport::Result await(RunLoopExecutor& loop, Task<HTTPTransport::Result> task) {
    return awaitOn(loop, std::move(task));
}

URLError::Code failureCode(RunLoopExecutor& loop, PrivateHTTPTransport& transport,
                           URLRequest request) {
    try {
        (void)await(loop, transport.data(std::move(request)));
    } catch (const URLError& e) {
        return e.code();
    }
    ADD_FAILURE() << "the request did not fail";
    return URLError::Code::unknown;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace orlune::testsupport
