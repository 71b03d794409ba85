#pragma once

#include <optional>
#include <string>

namespace orlune {

// What the account area is doing: nothing (idle), asking the service for the account
// (checking), a Sign in with Apple request open (authorizing), signing out, deleting the account,
// or failed with the message shown to the user. Equal when the same case and, for failed, the
// same message. A plain value.
class AppleAccountPhase {
public:
    enum class Kind { idle, checking, authorizing, signingOut, deleting, failed };

    AppleAccountPhase() = default;
    static AppleAccountPhase idle() { return AppleAccountPhase(Kind::idle); }
    static AppleAccountPhase checking() { return AppleAccountPhase(Kind::checking); }
    static AppleAccountPhase authorizing() { return AppleAccountPhase(Kind::authorizing); }
    static AppleAccountPhase signingOut() { return AppleAccountPhase(Kind::signingOut); }
    static AppleAccountPhase deleting() { return AppleAccountPhase(Kind::deleting); }
    static AppleAccountPhase failed(std::string message) {
        AppleAccountPhase phase(Kind::failed);
        phase.message_ = std::move(message);
        return phase;
    }

    Kind kind() const { return kind_; }
    // The message of failed; none in every other phase.
    std::optional<std::string> errorMessage() const;
    // checking, authorizing, signingOut and deleting.
    bool isBusy() const;

    bool operator==(const AppleAccountPhase&) const = default;

private:
    explicit AppleAccountPhase(Kind kind)
        : kind_(kind) {}

    Kind kind_ = Kind::idle;
    std::string message_;
};

} // namespace orlune
