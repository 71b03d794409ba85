#pragma once

#include "Core/Net/URL.hpp"

#include <optional>

namespace orlune {

// The two links of the privacy settings page, built once on first use and kept for the life of
// the process; a link is absent when its address cannot be formed. Thread-safe.
struct LegalLinks {
    LegalLinks() = delete;

    // The standard end-user licence agreement for licensed applications.
    static const std::optional<URL>& termsOfUse();
    // The product's privacy policy.
    static const std::optional<URL>& privacyPolicy();
    // Both links are present.
    static bool isComplete();
};

} // namespace orlune
