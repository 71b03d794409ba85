/*
 * Keeps the list of agreed model downloads as comma-separated text under one settings key. Every
 * query parses the stored text afresh, so no cached copy can go stale. `record` parses, appends
 * and writes the whole list back, and allowsDownload builds on it, while unattendedDecision only
 * reads.
 */
#include "OrluneFeatures/Settings/ModelDownloadConsent.hpp"

#include <algorithm>

namespace orlune {

namespace {

std::string_view trimmedOfSpacesAndTabs(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

ModelDownloadConsent::ModelDownloadConsent(std::shared_ptr<SettingsStore> settings, std::string key)
    : settings_(std::move(settings))
    , key_(std::move(key)) {}

std::vector<std::string> ModelDownloadConsent::consentedIDs() const {
    std::vector<std::string> ids;
    const auto stored = settings_->string(key_);
    if (!stored) {
        return ids;
    }
    // The views point into `stored`, which must outlive the loop; emplace_back copies each piece.
    std::string_view rest = *stored;
    while (true) {
        const auto comma = rest.find(',');
        // Without a comma, substr takes all that is left, so the last piece is handled before the
        // return. "a, ,b" gives "a" and "b".
        const std::string_view piece = trimmedOfSpacesAndTabs(rest.substr(0, comma));
        if (!piece.empty()) {
            ids.emplace_back(piece);
        }
        if (comma == std::string_view::npos) {
            return ids;
        }
        rest.remove_prefix(comma + 1);
    }
}

bool ModelDownloadConsent::hasConsent(std::string_view identifier) const {
    const auto ids = consentedIDs();
    return std::find(ids.begin(), ids.end(), identifier) != ids.end();
}

void ModelDownloadConsent::record(std::string_view identifier) {
    const std::string_view trimmed = trimmedOfSpacesAndTabs(identifier);
    if (trimmed.empty()) {
        return;
    }
    std::vector<std::string> ids = consentedIDs();
    if (std::find(ids.begin(), ids.end(), trimmed) != ids.end()) {
        return;
    }
    // The identifier must not contain a comma, or it would be read back as two entries.
    ids.emplace_back(trimmed);
    std::string joined;
    for (const std::string& id : ids) {
        // Parsed identifiers are never empty, so `joined` is empty only before the first: "a, b"
        // plus "c" is stored as "a,b,c".
        if (!joined.empty()) {
            joined += ',';
        }
        joined += id;
    }
    settings_->setString(joined, key_);
}

bool ModelDownloadConsent::allowsDownload(std::string_view identifier, bool userApproved) {
    if (!userApproved && !hasConsent(identifier)) {
        return false;
    }
    // With consent already given this writes nothing, because the identifier is found in the list.
    record(identifier);
    return true;
}

std::optional<UnattendedDownloadPolicy::Decision> ModelDownloadConsent::unattendedDecision(
    std::string_view identifier, const UnattendedDownloadPolicy::Conditions& conditions) const {
    if (!hasConsent(identifier)) {
        // No value means consent is missing, which callers can tell apart from any decision of the
        // policy.
        return std::nullopt;
    }
    return UnattendedDownloadPolicy::decide(conditions);
}

} // namespace orlune
