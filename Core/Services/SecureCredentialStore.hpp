#pragma once

#include <optional>
#include <string>

namespace orlune {

// Secrets (API keys, the account session) by account name. Thread-safe; nothing throws: a
// failure of the underlying store shows as an absent read or a false writeVerified.
class SecureCredentialStore {
public:
    // What one look-up found. `unavailable` means the store could not be asked (not running,
    // locked): the entry may well exist, so callers that must not mistake that for "nothing
    // stored" ask again later.
    struct Lookup {
        enum class Status { found, absent, unavailable };
        Status status = Status::absent;
        // The secret; present exactly when found.
        std::optional<std::string> value;
        // Why the store could not be asked, in its own words; only when unavailable (and may
        // be empty then).
        std::string reason;

        bool operator==(const Lookup&) const = default;
    };

    virtual ~SecureCredentialStore() = default;

    // The stored secret, or nothing.
    virtual std::optional<std::string> read(const std::string& account) const = 0;
    // Stores the value; nothing or an empty text removes the entry.
    virtual void write(const std::optional<std::string>& value, const std::string& account) = 0;
    // Writes, then answers whether the store now holds what was asked for. The default writes,
    // reads back and compares (an empty value counts as nothing).
    virtual bool writeVerified(const std::optional<std::string>& value, const std::string& account);
    // As read, telling an absent entry from a store that could not be asked. The default is
    // read's answer as found or absent, for stores that are always available.
    virtual Lookup lookup(const std::string& account) const;
};

} // namespace orlune
