#pragma once

#include "Core/Services/SecureCredentialStore.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet) through libsecret, one item
// per (service, account) in the default collection. Never prompts: a locked item reads as absent
// (lookup says unavailable), and a locked or missing default collection refuses writes. There is
// no clear-text fallback: without a Secret Service, reads are absent (lookup: unavailable) and
// writes answer false, with one log line. Secrets are never logged. Calls block on D-Bus; any
// thread, several at once. Never throws.
class SecretServiceCredentialStore final : public SecureCredentialStore {
public:
    static constexpr std::string_view kDefaultService = "dev.eriverizav.ori.credentials";

    explicit SecretServiceCredentialStore(std::string service = std::string(kDefaultService));

    // Whether a Secret Service answers on the session bus with an unlocked default collection,
    // and if not, why (a text the user can read).
    static std::optional<std::string> unavailableReason();

    const std::string& service() const { return service_; }

    // The stored secret, or nothing (absent, locked, not UTF-8, or no Secret Service).
    std::optional<std::string> read(const std::string& account) const override;
    // As read; `unavailable` without a Secret Service, when the search fails, or when the only
    // matching items are locked. An item that is not UTF-8 counts as absent.
    Lookup lookup(const std::string& account) const override;
    // Runs writeVerified and drops the answer.
    void write(const std::optional<std::string>& value, const std::string& account) override;
    // Stores a non-empty value or removes the item for nothing or an empty text; true when the
    // Secret Service confirmed it (removing an absent item is a success).
    bool writeVerified(const std::optional<std::string>& value,
                       const std::string& account) override;

private:
    void noteUnavailable(std::string_view reason) const;

    std::string service_;
    mutable std::atomic<bool> reportedUnavailable_{false};
};

} // namespace orlune
