#include "tests/Support/Settings/RecordingSettingsStore.hpp"

namespace orlune::testsupport {

std::optional<std::string> RecordingSettingsStore::string(std::string_view key) const {
    return values_.string(key);
}

void RecordingSettingsStore::setString(std::optional<std::string> value, std::string_view key) {
    {
        const std::lock_guard guard(lock_);
        writes_.push_back(Write{std::string(key), value});
    }
    values_.setString(std::move(value), key);
}

bool RecordingSettingsStore::bool_(std::string_view key, bool defaultValue) const {
    return values_.bool_(key, defaultValue);
}

void RecordingSettingsStore::setBool(bool value, std::string_view key) {
    {
        const std::lock_guard guard(lock_);
        writes_.push_back(Write{std::string(key), value});
    }
    values_.setBool(value, key);
}

std::vector<RecordingSettingsStore::Write> RecordingSettingsStore::writes() const {
    const std::lock_guard guard(lock_);
    return writes_;
}

int RecordingSettingsStore::writesTo(std::string_view key) const {
    const std::lock_guard guard(lock_);
    int count = 0;
    for (const Write& write : writes_) {
        count += write.key == key ? 1 : 0;
    }
    return count;
}

void RecordingSettingsStore::forgetWrites() {
    const std::lock_guard guard(lock_);
    writes_.clear();
}

} // namespace orlune::testsupport
