#include "Core/Account/AppleSignInChallenge.hpp"

#include "Core/Base/Sha256.hpp"
#include "Core/Base/Uuid.hpp"

namespace orlune {

AppleSignInChallenge AppleSignInChallenge::make() {
    return AppleSignInChallenge{Uuid::random().uuidString(),
                                Uuid::random().uuidString() + Uuid::random().uuidString()};
}

std::string AppleSignInChallenge::requestNonce() const {
    return sha256Hex(nonce);
}

std::string AppleSignInChallenge::sha256Hex(std::string_view bytes) {
    return orlune::sha256Hex(bytes);
}

} // namespace orlune
