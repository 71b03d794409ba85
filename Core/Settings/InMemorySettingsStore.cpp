#include "Core/Settings/InMemorySettingsStore.hpp"

namespace orlune {

std::optional<std::string> InMemorySettingsStore::string(std::string_view key) const {
    const std::lock_guard guard(lock_);
    const auto it = strings_.find(key);
    if (it == strings_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void InMemorySettingsStore::setString(std::optional<std::string> value, std::string_view key) {
    const std::lock_guard guard(lock_);
    if (!value) {
        if (const auto it = strings_.find(key); it != strings_.end()) {
            strings_.erase(it);
        }
        return;
    }
    strings_.insert_or_assign(std::string(key), std::move(*value));
}

bool InMemorySettingsStore::bool_(std::string_view key, bool defaultValue) const {
    const std::lock_guard guard(lock_);
    const auto it = bools_.find(key);
    return it == bools_.end() ? defaultValue : it->second;
}

void InMemorySettingsStore::setBool(bool value, std::string_view key) {
    const std::lock_guard guard(lock_);
    bools_.insert_or_assign(std::string(key), value);
}

} // namespace orlune
