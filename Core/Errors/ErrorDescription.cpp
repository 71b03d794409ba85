#include "Core/Errors/ErrorDescription.hpp"

#include "Core/Errors/LocalizedError.hpp"

namespace orlune {

namespace {
constexpr const char* kUnknownError = "The operation couldn't be completed.";
} // namespace

std::string errorDescription(const std::exception_ptr& error) noexcept {
    return errorDescription(error, kUnknownError);
}

std::string errorDescription(const std::exception_ptr& error, std::string_view fallback) noexcept {
    try {
        // Rethrowing a null error is undefined; it has no description of its own either.
        if (!error) {
            return std::string(fallback);
        }
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return std::string(fallback);
        }
    } catch (...) {
        return {};
    }
}

std::string userFacingDescription(const std::exception_ptr& error) noexcept {
    return userFacingDescription(error, kUnknownError);
}

std::string userFacingDescription(const std::exception_ptr& error,
                                  std::string_view fallback) noexcept {
    try {
        if (!error) {
            return std::string(fallback);
        }
        try {
            std::rethrow_exception(error);
        } catch (const LocalizedError& e) {
            if (std::optional<std::string> own = e.errorDescription()) {
                return *own;
            }
        } catch (...) {
        }
        return errorDescription(error, fallback);
    } catch (...) {
        return {};
    }
}

} // namespace orlune
