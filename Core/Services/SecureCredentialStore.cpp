#include "Core/Services/SecureCredentialStore.hpp"

namespace orlune {

bool SecureCredentialStore::writeVerified(const std::optional<std::string>& value,
                                          const std::string& account) {
    write(value, account);
    const bool wantsNothing = !value || value->empty();
    const auto stored = read(account);
    if (!stored || stored->empty()) {
        return wantsNothing;
    }
    return !wantsNothing && *stored == *value;
}

SecureCredentialStore::Lookup SecureCredentialStore::lookup(const std::string& account) const {
    auto value = read(account);
    if (!value) {
        return Lookup{Lookup::Status::absent, std::nullopt};
    }
    return Lookup{Lookup::Status::found, std::move(value)};
}

} // namespace orlune
