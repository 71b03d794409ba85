#pragma once

#include "Core/Services/SettingsStore.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orlune {

// The persistent settings: one JSON object of key -> text or true/false, in the configuration
// folder. The file is read once, when the store is made; every change that alters a value
// rewrites the whole file atomically (a private 0600 temporary file, fsync, rename, folder
// fsync), so a crash leaves the old or the new file, never a part of one. Keys are kept exactly
// ("/" and ":" included); an absent key, false and the empty text stay distinct; one key holds
// one value, so a text replaces a flag under the same key and the reverse.
//
// Opening never fails. A file that cannot be read as settings is kept aside under a new name
// (".damaged-<UTC time>" appended) and the defaults are used (a value of the wrong type costs
// only its own setting: the others are kept); a file or folder that belongs to
// another user is refused: nothing is read from it and it is never replaced. Either way one line
// goes to the "persistence" log. Values that cannot be saved stay in memory for this run. The
// file is written indented, or compact where that would not fit its reader (kMaximumFileBytes);
// a change that would not fit even so is not stored at all, and logged, so the next start still
// reads every setting.
//
// Thread-safe: every operation may be called from any thread; writers are serialised, and the
// file always ends up holding the values of the last change. Another process's changes are
// seen at the next start.
class JsonFileSettingsStore final : public SettingsStore {
public:
    static constexpr std::string_view kFileName = "settings.json";
    // Files above this size are not settings this application wrote.
    static constexpr std::size_t kMaximumFileBytes = 1 << 20;

    // What opening the file found.
    enum class Opening {
        // No file yet: the defaults, and the file is made on the first change.
        absent,
        loaded,
        // The file was damaged and moved to keptAsidePath(); the defaults are used, or the
        // values it held of the right types.
        keptAside,
        // The file, or its folder, is not ours or not usable; nothing is saved this run.
        refused,
    };

    // $XDG_CONFIG_HOME/dev.eriverizav.ori/settings.json. Throws std::runtime_error when there is
    // no home folder (AppPaths).
    static std::filesystem::path defaultPath();

    // Makes the folder (0700) when missing and reads the file at `path`.
    explicit JsonFileSettingsStore(std::filesystem::path path);

    JsonFileSettingsStore(const JsonFileSettingsStore&) = delete;
    JsonFileSettingsStore& operator=(const JsonFileSettingsStore&) = delete;

    // Absent for a key holding nothing or a flag.
    std::optional<std::string> string(std::string_view key) const override;
    // Text that is not valid UTF-8 (in the key or the value) is not stored and is logged.
    void setString(std::optional<std::string> value, std::string_view key) override;
    // The stored flag; a stored text reads as true when it is "true" or "yes" (any case) or a
    // whole number other than 0, and as false otherwise. The default only for an absent key.
    bool bool_(std::string_view key, bool defaultValue) const override;
    void setBool(bool value, std::string_view key) override;

    const std::filesystem::path& path() const { return path_; }
    Opening opening() const { return opening_; }
    // Where the damaged file went, when opening() is keptAside.
    const std::optional<std::filesystem::path>& keptAsidePath() const { return keptAside_; }

private:
    using Value = std::variant<std::string, bool>;
    using Values = std::map<std::string, Value, std::less<>>;

    void open();
    // Moves the file aside; `instead` says what this run uses in its place.
    void keepAside(std::string_view why, std::string_view instead = "using the defaults");
    void refuse(std::string_view why);
    // Stores `value` (none removes) and rewrites the file when that changed anything; refuses a
    // change that would make the file larger than kMaximumFileBytes.
    void change(std::string_view key, std::optional<Value> value);
    std::string documentLocked() const;
    void saveLocked(const std::string& document);

    const std::filesystem::path path_;
    Opening opening_ = Opening::absent;
    std::optional<std::filesystem::path> keptAside_;
    bool persists_ = true;

    mutable std::mutex lock_;
    Values values_;
    bool lastSaveFailed_ = false;
};

} // namespace orlune
