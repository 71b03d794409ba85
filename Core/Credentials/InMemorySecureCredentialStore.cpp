/*
 * Secrets live in a map keyed by account, and one mutex guards every access. Both write forms
 * share a helper that turns a missing or empty value into an erase, so the map never holds an
 * empty secret.
 */
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"

namespace orlune {

std::optional<std::string> InMemorySecureCredentialStore::read(const std::string& account) const {
    const std::lock_guard guard(lock_);
    const auto it = storage_.find(account);
    if (it == storage_.end()) {
        return std::nullopt;
    }
    // The copy is made before the guard releases the lock.
    return it->second;
}

void InMemorySecureCredentialStore::write(const std::optional<std::string>& value,
                                          const std::string& account) {
    const std::lock_guard guard(lock_);
    writeLocked(value, account);
}

bool InMemorySecureCredentialStore::writeVerified(const std::optional<std::string>& value,
                                                  const std::string& account) {
    const std::lock_guard guard(lock_);
    writeLocked(value, account);
    const auto it = storage_.find(account);
    const bool wantsValue = value && !value->empty();
    if (it == storage_.end()) {
        // With no entry, the write succeeded only if removal was wanted.
        return !wantsValue;
    }
    return wantsValue ? it->second == *value : it->second.empty();
}

// The caller must already hold lock_; the mutex is not recursive, so locking here again would
// deadlock.
void InMemorySecureCredentialStore::writeLocked(const std::optional<std::string>& value,
                                                const std::string& account) {
    if (value && !value->empty()) {
        storage_.insert_or_assign(account, *value);
    } else {
        storage_.erase(account);
    }
}

} // namespace orlune
