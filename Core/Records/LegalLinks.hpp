#pragma once

#include <optional>
#include <string>

namespace orlune {

// The two links of the privacy settings page, built once on first use and kept for the life of
// the process. Thread-safe.
struct LegalLinks {
    LegalLinks() = delete;

    // The standard end-user licence agreement for licensed applications.
    static const std::optional<std::string>& termsOfUse();
    // The product's privacy policy.
    static const std::optional<std::string>& privacyPolicy();
    // Both links are present.
    static bool isComplete();
};

} // namespace orlune
