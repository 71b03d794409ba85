#include "Core/Errors/ErrorDescription.hpp"

#include "Core/Net/LocalizedError.hpp"

namespace orlune {

namespace {
constexpr const char* kUnknownError = "The operation couldn't be completed.";
} // namespace

std::string errorDescription(const std::exception_ptr& error) noexcept {
    // Rethrowing a null error is undefined; it has no description of its own either.
    if (!error) {
        return kUnknownError;
    }
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return kUnknownError;
        }
    } catch (...) {
        return {};
    }
}

std::string userFacingDescription(const std::exception_ptr& error) noexcept {
    if (!error) {
        return kUnknownError;
    }
    try {
        try {
            std::rethrow_exception(error);
        } catch (const LocalizedError& e) {
            if (std::optional<std::string> own = e.errorDescription()) {
                return *own;
            }
        } catch (...) {
        }
        return errorDescription(error);
    } catch (...) {
        return {};
    }
}

} // namespace orlune
