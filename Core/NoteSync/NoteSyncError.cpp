#include "Core/NoteSync/NoteSyncError.hpp"

#include <utility>

namespace orlune {

namespace {

std::string describe(NoteSyncError::Kind kind, const std::string& reason) {
    switch (kind) {
    case NoteSyncError::Kind::backend:
        return "Note sync failed: " + reason;
    case NoteSyncError::Kind::accountUnavailable:
        return "Sign in to your sync account to sync notes.";
    case NoteSyncError::Kind::accountChanged:
        return "This sync account is different from the one notes were synced with.";
    case NoteSyncError::Kind::offline:
        return "No connection. Notes will sync when you're back online.";
    case NoteSyncError::Kind::notPermitted:
        return "The sync server refused the change. Check that this account may write notes.";
    case NoteSyncError::Kind::quotaExceeded:
        return "Your sync storage is full.";
    case NoteSyncError::Kind::cursorExpired:
        return "Sync needs to refresh from the server.";
    case NoteSyncError::Kind::keyringUnavailable:
        if (reason.empty()) {
            return "The keyring cannot be reached. Notes will sync once it answers.";
        }
        return "The keyring cannot be reached: " + reason + ". Notes will sync once it answers.";
    case NoteSyncError::Kind::keyFromAnotherMachine:
        return "This account's notes are sealed with a key from another machine: import it with "
               "`orlune-note-sync key import` (`orlune-note-sync key export` prints it on that "
               "machine), then sync again.";
    }
    return {};
}

} // namespace

NoteSyncError::NoteSyncError(Kind kind, std::string reason, bool transient)
    : kind_(kind)
    , reason_(std::move(reason))
    , transient_(transient)
    , description_(describe(kind_, reason_)) {}

NoteSyncError NoteSyncError::backend(std::string reason, bool transient) {
    return NoteSyncError(Kind::backend, std::move(reason), transient);
}

bool NoteSyncError::isTransient() const {
    switch (kind_) {
    case Kind::backend:
        return transient_;
    case Kind::offline:
    case Kind::cursorExpired:
    case Kind::keyringUnavailable:
        return true;
    default:
        return false;
    }
}

std::optional<std::string> NoteSyncError::errorDescription() const {
    return description_;
}

} // namespace orlune
