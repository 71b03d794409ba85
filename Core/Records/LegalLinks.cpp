#include "Core/Records/LegalLinks.hpp"

namespace orlune {

const std::optional<std::string>& LegalLinks::termsOfUse() {
    static const std::optional<std::string> link(
        "https://www.apple.com/legal/internet-services/itunes/dev/stdeula/");
    return link;
}

const std::optional<std::string>& LegalLinks::privacyPolicy() {
    static const std::optional<std::string> link("https://ori.eriverizav.dev/privacy");
    return link;
}

bool LegalLinks::isComplete() {
    return termsOfUse().has_value() && privacyPolicy().has_value();
}

} // namespace orlune
