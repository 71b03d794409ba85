#pragma once

#include <string>

namespace orlune {

// Whether the engine a transform needs is set up; the message says what to set up first and is
// written by whoever resolves the engines.
class TransformAvailability {
public:
    enum class Kind { needsTextEngine, needsImageProvider, ready };

    static TransformAvailability needsTextEngine(std::string message) {
        return TransformAvailability(Kind::needsTextEngine, std::move(message));
    }
    static TransformAvailability needsImageProvider(std::string message) {
        return TransformAvailability(Kind::needsImageProvider, std::move(message));
    }
    static TransformAvailability ready() { return TransformAvailability(Kind::ready, {}); }

    Kind kind() const { return kind_; }
    // The user-facing message of the two "needs" cases; empty for ready.
    const std::string& message() const { return message_; }
    bool isReady() const { return kind_ == Kind::ready; }

    bool operator==(const TransformAvailability&) const = default;

private:
    TransformAvailability(Kind kind, std::string message)
        : kind_(kind)
        , message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

} // namespace orlune
