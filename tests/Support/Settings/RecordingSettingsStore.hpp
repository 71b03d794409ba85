#pragma once

#include "Core/Services/SettingsStore.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orlune::testsupport {

// An in-memory settings store that remembers every write, in order, so a test can tell which
// keys a piece of code wrote and how often (also writes of the value already stored).
class RecordingSettingsStore final : public SettingsStore {
public:
    struct Write {
        std::string key;
        // A text, nothing (a removal) or a flag.
        std::variant<std::optional<std::string>, bool> value;
        bool operator==(const Write&) const = default;
    };

    std::optional<std::string> string(std::string_view key) const override;
    void setString(std::optional<std::string> value, std::string_view key) override;
    bool bool_(std::string_view key, bool defaultValue) const override;
    void setBool(bool value, std::string_view key) override;

    std::vector<Write> writes() const;
    // How many writes went to `key`.
    int writesTo(std::string_view key) const;
    void forgetWrites();

private:
    InMemorySettingsStore values_;
    mutable std::mutex lock_;
    std::vector<Write> writes_;
};

} // namespace orlune::testsupport
