#include "Core/Async/Detail/AsyncLog.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"

#include <optional>
#include <string>

namespace orlune::detail {

namespace {

const Logger& asyncLog() {
    static const Logger& logger = OrluneLog::category("async");
    return logger;
}

// What the error says, or nullopt for a cancellation.
std::optional<std::string> failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return std::nullopt;
    } catch (...) {
        return errorDescription(error, "an exception not derived from std::exception");
    }
}

} // namespace

void reportUnobservedError(std::string_view role, const std::exception_ptr& error) noexcept {
    try {
        if (const auto text = failureText(error)) {
            asyncLog().error(std::string(role) + " failed and no one awaited it: " + *text);
        }
    } catch (...) {
    }
}

void reportHandlerFailure(std::string_view handler, const std::exception_ptr& error) noexcept {
    try {
        const auto text = failureText(error);
        asyncLog().error(std::string(handler) + " handler threw: " + text.value_or("cancelled"));
    } catch (...) {
    }
}

void reportRefusedPost(std::string_view executor) noexcept {
    try {
        asyncLog().debug(std::string(executor) + " refused a job posted after its shutdown");
    } catch (...) {
    }
}

void reportDroppedAtShutdown(std::string_view executor, std::size_t count) noexcept {
    if (count == 0) {
        return;
    }
    try {
        asyncLog().debug(std::string(executor) + " dropped " + std::to_string(count) +
                         " queued jobs at shutdown");
    } catch (...) {
    }
}

} // namespace orlune::detail
