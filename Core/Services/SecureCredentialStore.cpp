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

} // namespace orlune
