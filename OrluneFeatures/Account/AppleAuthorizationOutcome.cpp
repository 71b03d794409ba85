#include "OrluneFeatures/Account/AppleAuthorizationOutcome.hpp"

namespace orlune {

std::string PersonNameComponents::formatted() const {
    std::string out;
    for (const auto& part : {givenName, familyName}) {
        if (!part || part->empty()) {
            continue;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += *part;
    }
    return out;
}

} // namespace orlune
