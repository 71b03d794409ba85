#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// How the online polishing clients fail. Each case carries its user-facing text, which is also
// the description and what(); no text ever holds a key, a prompt or a dictated text.
class PolishingAPIError : public std::exception, public LocalizedError {
public:
    enum class Kind {
        // Found before anything is sent: configuration, key, endpoint.
        notConfigured,
        // Transport failures and non-success HTTP statuses.
        requestFailed,
        // An answer that cannot be turned into text.
        invalidResponse,
    };

    static PolishingAPIError notConfigured(std::string message) {
        return {Kind::notConfigured, std::move(message)};
    }
    static PolishingAPIError requestFailed(std::string message) {
        return {Kind::requestFailed, std::move(message)};
    }
    static PolishingAPIError invalidResponse(std::string message) {
        return {Kind::invalidResponse, std::move(message)};
    }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    std::optional<std::string> errorDescription() const override { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const PolishingAPIError& other) const {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    PolishingAPIError(Kind kind, std::string message)
        : kind_(kind)
        , message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

} // namespace orlune
