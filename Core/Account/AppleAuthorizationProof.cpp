#include "Core/Account/AppleAuthorizationProof.hpp"

namespace orlune {

bool AppleAuthorizationProof::isAcceptedFor(const AppleSignInChallenge& challenge) const {
    return !identityToken.empty() && !authorizationCode.empty() && !userID.empty() &&
           state.has_value() && *state == challenge.state;
}

} // namespace orlune
