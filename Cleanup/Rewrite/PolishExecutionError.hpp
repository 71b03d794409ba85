#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// How an on-device polishing stage fails; errorDescription() is the user-facing text. A plain
// value; may cross threads.
class PolishExecutionError : public std::exception, public LocalizedError {
public:
    enum class Kind { unavailable, failed, timedOut, emptyResponse };

    static PolishExecutionError unavailable(std::string message) {
        return {Kind::unavailable, std::move(message)};
    }
    static PolishExecutionError failed(std::string message) {
        return {Kind::failed, std::move(message)};
    }
    static PolishExecutionError timedOut() { return {Kind::timedOut, {}}; }
    static PolishExecutionError emptyResponse() { return {Kind::emptyResponse, {}}; }

    Kind kind() const { return kind_; }
    // Always present: the payload of `unavailable` and `failed`, a fixed text otherwise.
    std::optional<std::string> errorDescription() const override { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const PolishExecutionError& other) const {
        return kind_ == other.kind_ && description_ == other.description_;
    }

private:
    PolishExecutionError(Kind kind, std::string payload);
    Kind kind_;
    std::string description_;
};

} // namespace orlune
