#pragma once

#include "Core/Json/JsonCoding.hpp"
#include "Core/Services/SettingsStore.hpp"

#include <exception>
#include <optional>
#include <string_view>

namespace orlune {

// The provider profile stored as JSON under `key`, when it reads and belongs to `provider`;
// none otherwise, and the caller falls back to the provider's defaults.
template <class Configuration, class Provider>
std::optional<Configuration> storedJsonProfile(const SettingsStore& settings, std::string_view key,
                                               Provider provider) {
    if (const auto text = settings.string(key)) {
        try {
            auto profile = decodeJsonText<Configuration>(*text);
            if (profile.provider == provider) {
                return profile;
            }
        } catch (const std::exception&) {
            // An unreadable profile is replaced at the next edit.
        }
    }
    return std::nullopt;
}

} // namespace orlune
