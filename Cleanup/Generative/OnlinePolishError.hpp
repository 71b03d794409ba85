#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// How the online polishing stage fails; errorDescription() is the user-facing text.
class OnlinePolishError : public std::exception, public LocalizedError {
public:
    enum class Kind { requestFailed, timedOut, emptyResponse };

    // `message` is the provider client's own text, shown as it is.
    static OnlinePolishError requestFailed(std::string message) {
        return {Kind::requestFailed, std::move(message)};
    }
    static OnlinePolishError timedOut() { return {Kind::timedOut, {}}; }
    static OnlinePolishError emptyResponse() { return {Kind::emptyResponse, {}}; }

    Kind kind() const { return kind_; }
    // Always present.
    std::optional<std::string> errorDescription() const override { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const OnlinePolishError& other) const {
        return kind_ == other.kind_ && description_ == other.description_;
    }

private:
    OnlinePolishError(Kind kind, std::string payload);
    Kind kind_;
    std::string description_;
};

} // namespace orlune
