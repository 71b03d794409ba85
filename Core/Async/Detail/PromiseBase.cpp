#include "Core/Async/Detail/PromiseBase.hpp"

#include "Core/Async/Cancellation.hpp"

namespace orlune::detail {

PromiseBase*& currentPromise() noexcept {
    thread_local PromiseBase* promise = nullptr;
    return promise;
}

} // namespace orlune::detail

namespace orlune {

bool isCancelled() noexcept {
    const detail::PromiseBase* p = detail::currentPromise();
    return p != nullptr && p->stopToken.stop_requested();
}

void checkCancellation() {
    if (isCancelled()) {
        throw Cancelled();
    }
}

std::stop_token currentStopToken() noexcept {
    const detail::PromiseBase* p = detail::currentPromise();
    return p != nullptr ? p->stopToken : std::stop_token();
}

bool isCancellation(const std::exception_ptr& error) noexcept {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace orlune
