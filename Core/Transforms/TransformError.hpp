/*
 * Defines the exception for a failed reshape. Callers build it through one factory per kind, which
 * supplies just the payload that kind needs, and the private constructor turns it into the stored
 * text.
 */
#pragma once

#include "Core/Transforms/TransformAvailability.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// How a reshape fails; errorDescription() is the user-facing text.
class TransformError : public std::exception {
public:
    enum class Kind { unavailable, failed, noResult, invalidRequest, timedOut };

    static TransformError unavailable(TransformAvailability availability) {
        return TransformError(Kind::unavailable, std::move(availability), {});
    }
    // The message becomes the description unchanged, with no prefix added.
    static TransformError failed(std::string message) {
        return TransformError(Kind::failed, std::nullopt, std::move(message));
    }
    static TransformError noResult() { return TransformError(Kind::noResult, std::nullopt, {}); }
    static TransformError invalidRequest() {
        return TransformError(Kind::invalidRequest, std::nullopt, {});
    }
    static TransformError timedOut() { return TransformError(Kind::timedOut, std::nullopt, {}); }

    Kind kind() const { return kind_; }
    // The availability of `unavailable`; absent otherwise.
    const std::optional<TransformAvailability>& availability() const { return availability_; }

    // The user-facing text, always present.
    const std::string& errorDescription() const { return description_; }
    const std::string& userMessage() const { return description_; }
    // The pointer belongs to this object's string, so it is valid only as long as this error
    // lives.
    const char* what() const noexcept override { return description_.c_str(); }

    // Same case and equal payloads.
    bool operator==(const TransformError& other) const {
        // The description is compared only for `failed`, where it is the payload; for the other
        // kinds it follows from the kind and the availability. Two `failed` errors with different
        // messages are therefore unequal.
        return kind_ == other.kind_ && availability_ == other.availability_ &&
               (kind_ != Kind::failed || description_ == other.description_);
    }

private:
    TransformError(Kind kind, std::optional<TransformAvailability> availability,
                   std::string failure);
    Kind kind_;
    // Must be declared before description_: members are initialized in declaration order, and the
    // description is computed from this one.
    std::optional<TransformAvailability> availability_;
    std::string description_;
};

} // namespace orlune
