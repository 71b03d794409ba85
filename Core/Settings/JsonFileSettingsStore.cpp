#include "Core/Settings/JsonFileSettingsStore.hpp"

#include "Core/Json/Json.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Json/JsonParsing.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Paths/SmallFile.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

namespace orlune {

namespace {

const Logger& log() {
    return OrluneLog::category("persistence");
}

std::string lastErrorText() {
    return std::error_code(errno, std::generic_category()).message();
}

bool isUtf8(std::string_view text) {
    try {
        (void)Json(std::string(text)).dump();
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

bool textReadsAsTrue(std::string_view text) {
    if (equalsIgnoringAsciiCase(text, "true") || equalsIgnoringAsciiCase(text, "yes")) {
        return true;
    }
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number != 0;
}

// "20240131T235959Z"
std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return std::string(buffer, n);
}

} // namespace

std::filesystem::path JsonFileSettingsStore::defaultPath() {
    return AppPaths::configuration() / kFileName;
}

JsonFileSettingsStore::JsonFileSettingsStore(std::filesystem::path path)
    : path_(std::move(path)) {
    open();
}

void JsonFileSettingsStore::open() {
    const std::filesystem::path folder =
        path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    std::error_code folderError;
    if (!ensurePrivateDirectory(folder, folderError)) {
        refuse("its folder is not a private folder of this user (" + folderError.message() + ")");
        return;
    }
    // A FIFO put in the file's place must not hang the start; the owner is checked on the open
    // descriptor, so the file read is the file whose owner was checked.
    const SmallFile::Options reading{
        .maximumBytes = kMaximumFileBytes, .followLinks = true, .requireOwner = true};
    const SmallFile file = SmallFile::read(path_, reading);
    switch (file.status) {
    case SmallFile::Status::ok:
        break;
    case SmallFile::Status::missing:
        opening_ = Opening::absent;
        return;
    case SmallFile::Status::tooLarge:
        keepAside("it is larger than any settings file");
        return;
    case SmallFile::Status::notRegular:
    case SmallFile::Status::otherOwner:
    case SmallFile::Status::failed:
        refuse(file.reason(reading));
        return;
    }
    const std::string& text = file.bytes;
    // The project's parser: the ordered document's own one walks an object's members for every
    // key, so a file of many keys took minutes to open.
    Json json;
    try {
        json = parseJsonText(text);
    } catch (const JsonDecodingError&) {
        keepAside("it is not valid JSON");
        return;
    }
    if (!json.is_object()) {
        keepAside("it does not hold a JSON object");
        return;
    }
    Values values;
    std::vector<std::string> dropped;
    for (const auto& [key, value] : json.items()) {
        if (value.is_string()) {
            values.insert_or_assign(key, value.get<std::string>());
        } else if (value.is_boolean()) {
            values.insert_or_assign(key, value.get<bool>());
        } else {
            dropped.push_back("\"" + key + "\"");
        }
    }
    values_ = std::move(values);
    if (!dropped.empty()) {
        // One wrongly typed value costs that setting, not all of them; the file is still kept.
        std::string keys;
        for (const std::string& key : dropped) {
            keys += (keys.empty() ? "" : ", ") + key;
        }
        keepAside((dropped.size() == 1 ? "the value of " : "the values of ") + keys +
                      (dropped.size() == 1 ? " is" : " are") + " neither a text nor true or false",
                  "keeping the other settings");
        return;
    }
    opening_ = Opening::loaded;
}

void JsonFileSettingsStore::keepAside(std::string_view why, std::string_view instead) {
    const std::string base = path_.string() + ".damaged-" + utcStamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            opening_ = Opening::keptAside;
            keptAside_ = aside;
            log().error("Settings file " + path_.string() + " is damaged: " + std::string(why) +
                        "; kept it as " + aside + " and " + std::string(instead));
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    // Saving now would overwrite the only copy of what the user had.
    refuse(std::string(why) + ", and it could not be kept aside (" + lastErrorText() + ")");
}

void JsonFileSettingsStore::refuse(std::string_view why) {
    opening_ = Opening::refused;
    persists_ = false;
    log().error("Settings file " + path_.string() + " refused: " + std::string(why) +
                "; using the defaults, and changes are not saved until it is fixed");
}

std::optional<std::string> JsonFileSettingsStore::string(std::string_view key) const {
    const std::lock_guard guard(lock_);
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&it->second)) {
        return *text;
    }
    return std::nullopt;
}

void JsonFileSettingsStore::setString(std::optional<std::string> value, std::string_view key) {
    if (!isUtf8(key) || (value && !isUtf8(*value))) {
        log().error("A setting that is not valid UTF-8 was not stored");
        return;
    }
    if (value) {
        change(key, Value(std::move(*value)));
    } else {
        change(key, std::nullopt);
    }
}

bool JsonFileSettingsStore::bool_(std::string_view key, bool defaultValue) const {
    const std::lock_guard guard(lock_);
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return defaultValue;
    }
    if (const auto* flag = std::get_if<bool>(&it->second)) {
        return *flag;
    }
    return textReadsAsTrue(std::get<std::string>(it->second));
}

void JsonFileSettingsStore::setBool(bool value, std::string_view key) {
    if (!isUtf8(key)) {
        log().error("A setting that is not valid UTF-8 was not stored");
        return;
    }
    change(key, Value(value));
}

void JsonFileSettingsStore::change(std::string_view key, std::optional<Value> value) {
    const std::lock_guard guard(lock_);
    const auto it = values_.find(key);
    std::optional<Value> before;
    if (!value) {
        if (it == values_.end()) {
            return;
        }
        values_.erase(it);
    } else if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(*value));
    } else if (it->second == *value) {
        return;
    } else {
        before = std::exchange(it->second, std::move(*value));
    }
    if (!persists_) {
        return;
    }
    std::string document = documentLocked();
    // A file the next start would not read would cost every setting: the change is refused.
    if (document.size() > kMaximumFileBytes) {
        if (before) {
            values_.find(key)->second = std::move(*before);
        } else {
            values_.erase(values_.find(key));
        }
        log().error("A setting was not stored: the settings file would be larger than " +
                    std::to_string(kMaximumFileBytes) + " bytes");
        return;
    }
    saveLocked(document);
}

std::string JsonFileSettingsStore::documentLocked() const {
    Json json = Json::object();
    // The keys of the map are distinct: appending skips the ordered object's walk per key.
    for (const auto& member : values_) {
        const std::string& key = member.first;
        std::visit([&json, &key](const auto& v) { detail::appendMember(json, key, Json(v)); },
                   member.second);
    }
    std::string indented = json.dump(2) + "\n";
    // Many settings still fit the reader without the indentation.
    if (indented.size() > kMaximumFileBytes) {
        return json.dump() + "\n";
    }
    return indented;
}

void JsonFileSettingsStore::saveLocked(const std::string& document) {
    std::error_code error;
    if (writeFileAtomically(path_, document, error)) {
        if (lastSaveFailed_) {
            log().notice("Settings saved to " + path_.string() + " again");
        }
        lastSaveFailed_ = false;
        return;
    }
    // One line per run of failures, not one per change.
    if (!lastSaveFailed_) {
        log().error("Settings could not be saved to " + path_.string() + ": " + error.message() +
                    "; changes are kept for this run");
    }
    lastSaveFailed_ = true;
}

} // namespace orlune
