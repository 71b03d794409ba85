#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// The only failure that crosses the note sync boundaries. errorDescription() is the text the
// user sees; isTransient() says whether a later run may get past it unaided.
class NoteSyncError : public std::exception, public LocalizedError {
public:
    enum class Kind {
        backend,
        accountUnavailable,
        accountChanged,
        offline,
        notPermitted,
        quotaExceeded,
        cursorExpired,
        keyringUnavailable,
        keyFromAnotherMachine,
    };

    static NoteSyncError backend(std::string reason, bool transient);
    static NoteSyncError accountUnavailable() { return NoteSyncError(Kind::accountUnavailable); }
    static NoteSyncError accountChanged() { return NoteSyncError(Kind::accountChanged); }
    static NoteSyncError offline() { return NoteSyncError(Kind::offline); }
    static NoteSyncError notPermitted() { return NoteSyncError(Kind::notPermitted); }
    static NoteSyncError quotaExceeded() { return NoteSyncError(Kind::quotaExceeded); }
    static NoteSyncError cursorExpired() { return NoteSyncError(Kind::cursorExpired); }
    // The keyring that holds the note key could not be asked; `reason` is its own account of
    // why. Transient: the key may well be there once the keyring answers.
    static NoteSyncError keyringUnavailable(std::string reason) {
        return NoteSyncError(Kind::keyringUnavailable, std::move(reason), true);
    }

    // This machine has no note key, and the account's notes are sealed with one: it waits for
    // that key to be imported instead of making a second one.
    static NoteSyncError keyFromAnotherMachine() {
        return NoteSyncError(Kind::keyFromAnotherMachine);
    }

    Kind kind() const { return kind_; }
    // The reason of the backend and keyring cases; empty for the others.
    const std::string& reason() const { return reason_; }
    bool isTransient() const;
    // Always present.
    std::optional<std::string> errorDescription() const override;
    std::string userMessage() const { return *errorDescription(); }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const NoteSyncError& other) const {
        return kind_ == other.kind_ && reason_ == other.reason_ && transient_ == other.transient_;
    }

private:
    explicit NoteSyncError(Kind kind, std::string reason = {}, bool transient = false);

    Kind kind_;
    std::string reason_;
    bool transient_;
    std::string description_;
};

} // namespace orlune
