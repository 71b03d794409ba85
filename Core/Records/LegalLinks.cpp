/*
 * Keeps each parsed address in a function-local static, whose initialisation C++ runs once even
 * under concurrent first calls.
 */
#include "Core/Records/LegalLinks.hpp"

namespace orlune {

const std::optional<URL>& LegalLinks::termsOfUse() {
    static const std::optional<URL> link =
        URL::parse("https://www.apple.com/legal/internet-services/itunes/dev/stdeula/");
    return link;
}

const std::optional<URL>& LegalLinks::privacyPolicy() {
    static const std::optional<URL> link = URL::parse("https://ori.eriverizav.dev/privacy");
    return link;
}

// Can trigger the first parse of both links.
bool LegalLinks::isComplete() {
    return termsOfUse().has_value() && privacyPolicy().has_value();
}

} // namespace orlune
