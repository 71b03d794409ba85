#pragma once

#include "Core/Services/SettingsStore.hpp"
#include "OrluneFeatures/Settings/UnattendedDownloadPolicy.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The models the user has agreed to download, stored as their identifiers (the speech engines'
// raw values) joined by ",". Consent is recorded only for a download the user asked for; every
// download that nobody asked for right now needs it. A value over a shared store; main thread,
// so that reading, adding and writing the list never interleave.
class ModelDownloadConsent {
public:
    // `key` is PreferenceKeys::consentedModelDownloads for every caller.
    ModelDownloadConsent(std::shared_ptr<SettingsStore> settings, std::string key);

    // The stored identifiers in order, duplicates kept; spaces and tabs around each are dropped,
    // and so are pieces left empty. An absent key gives none.
    std::vector<std::string> consentedIDs() const;
    // Exact, case-sensitive; `identifier` is not trimmed.
    bool hasConsent(std::string_view identifier) const;
    // Adds the identifier (trimmed of spaces and tabs) unless it is blank or already listed, in
    // which case nothing is written.
    void record(std::string_view identifier);
    // False, writing nothing, when the user did not approve and there is no consent; otherwise
    // records the identifier and returns true.
    bool allowsDownload(std::string_view identifier, bool userApproved);
    // For a download nobody asked for right now: nothing without consent (only the user starts
    // a model's first download), else the unattended policy's decision. Writes nothing.
    std::optional<UnattendedDownloadPolicy::Decision>
    unattendedDecision(std::string_view identifier,
                       const UnattendedDownloadPolicy::Conditions& conditions) const;

    const std::string& key() const { return key_; }

private:
    std::shared_ptr<SettingsStore> settings_;
    std::string key_;
};

} // namespace orlune
