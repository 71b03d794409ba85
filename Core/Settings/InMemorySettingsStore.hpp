#pragma once

#include "Core/Services/SettingsStore.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Settings kept in memory for the life of the object, for wherever nothing should persist.
// Texts and flags live apart: a text and a flag stored under one key coexist and do not see each
// other. Every operation may be called from any thread; each is atomic under the store's lock.
class InMemorySettingsStore final : public SettingsStore {
public:
    InMemorySettingsStore() = default;

    std::optional<std::string> string(std::string_view key) const override;
    void setString(std::optional<std::string> value, std::string_view key) override;
    bool bool_(std::string_view key, bool defaultValue) const override;
    void setBool(bool value, std::string_view key) override;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::string, std::less<>> strings_;
    std::map<std::string, bool, std::less<>> bools_;
};

} // namespace orlune
