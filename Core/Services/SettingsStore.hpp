#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The key-value store of the settings. Reference-only: held by std::shared_ptr and shared, never
// copied. Thread-safe; no operation fails. Keys are kept exactly as given.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The text stored under `key`; absent when nothing is.
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    // An absent value removes the key.
    virtual void setString(std::optional<std::string> value, std::string_view key) = 0;
    // The stored flag, or `defaultValue` when nothing is stored under `key`. (`bool` is a
    // keyword, hence the underscore.)
    virtual bool bool_(std::string_view key, bool defaultValue) const = 0;
    virtual void setBool(bool value, std::string_view key) = 0;
};

} // namespace orlune
