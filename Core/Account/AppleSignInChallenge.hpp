#pragma once

#include <string>
#include <string_view>

namespace orlune {

// The state and raw nonce of one pending sign-in. Only the nonce's digest goes to Sign in with
// Apple; the raw nonce goes to the account service.
struct AppleSignInChallenge {
    // Sent with the authorization request and expected back unchanged in the proof.
    std::string state;
    // The raw nonce of this sign-in.
    std::string nonce;

    // A fresh challenge from the secure random source: a 36-character UUID text as the state and
    // two UUID texts back to back (72 characters) as the nonce.
    static AppleSignInChallenge make();

    // The nonce the authorization request carries: SHA-256 of the nonce's UTF-8 bytes as 64
    // lower-case hexadecimal digits.
    std::string requestNonce() const;

    // SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
    static std::string sha256Hex(std::string_view bytes);

    bool operator==(const AppleSignInChallenge&) const = default;
};

} // namespace orlune
