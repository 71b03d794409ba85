#pragma once

#include "Core/Services/SecureCredentialStore.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orlune {

// Secrets in process memory only; nothing survives the process. Every operation may be called
// from any thread; each is atomic under the store's lock. Never throws.
class InMemorySecureCredentialStore final : public SecureCredentialStore {
public:
    InMemorySecureCredentialStore() = default;

    // The stored secret, or nothing.
    std::optional<std::string> read(const std::string& account) const override;
    // Stores a non-empty value; nothing or an empty text removes the entry.
    void write(const std::optional<std::string>& value, const std::string& account) override;
    // Writes, then reads back under the same lock: true when the store now holds what was asked
    // for (an absent entry for nothing or an empty text).
    bool writeVerified(const std::optional<std::string>& value,
                       const std::string& account) override;

private:
    void writeLocked(const std::optional<std::string>& value, const std::string& account);

    mutable std::mutex lock_;
    std::map<std::string, std::string> storage_;
};

} // namespace orlune
