/*
 * Checks the value types behind signing in with Apple: the account and its JSON form, the one-time
 * challenge, the test of a returned proof against that challenge, and the error texts. A challenge
 * carries a state and a nonce; the request uses only the nonce's SHA-256 digest, and a proof is
 * accepted only if it brings the same state back with its credentials filled in. The tests need no
 * executor or network, and most walk through small tables of cases.
 */
#include "Core/Account/AppleAccount.hpp"
#include "Core/Account/AppleAccountError.hpp"
#include "Core/Account/AppleAccountSnapshot.hpp"
#include "Core/Account/AppleAuthorizationProof.hpp"
#include "Core/Account/AppleSignInChallenge.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orlune {
namespace {

// Dereferenced without a check, so the literal must stay a well-formed UUID. It is in upper case
// because the encoded JSON below is compared as text.
const Uuid kId = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// A missing name, an empty one and one of whitespace alone all give the general label; any other
// name is shown with the whitespace around it removed.
TEST(AppleAccount, DisplayLabel) {
    struct Row {
        std::optional<std::string> name;
        const char* label;
    };
    for (const auto& r : {Row{std::nullopt, "Apple account"}, Row{"", "Apple account"},
                          Row{" \n\t ", "Apple account"}, Row{"  Ada Lovelace \n", "Ada Lovelace"},
                          Row{"Ada", "Ada"}}) {
        // The extra parentheses are needed because the macro would otherwise split its arguments
        // at the commas inside the braces.
        EXPECT_EQ((AppleAccount{kId, "001.abc", r.name}.displayLabel()), r.label);
    }
}

TEST(AppleAccount, Json) {
    const AppleAccount anonymous{kId, "001.abc", std::nullopt};
    // Compared as text, so this fixes the order of the keys and shows that a missing display name
    // is left out and not written as null.
    EXPECT_EQ(encodeJsonText(anonymous),
              R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","appleUserID":"001.abc"})");
    EXPECT_EQ(fromJson<AppleAccount>(toJson(anonymous)), anonymous);

    const AppleAccount named{kId, "001.abc", "Ada"};
    EXPECT_EQ(fromJson<AppleAccount>(toJson(named)), named);
    // Decoding is more lenient than encoding: a lower-case id is accepted, a null name equals a
    // missing one, and the unknown key "token" is ignored.
    EXPECT_EQ(decodeJsonText<AppleAccount>(
                  R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","appleUserID":"u",)"
                  R"("displayName":null,"token":"x"})"),
              (AppleAccount{kId, "u", std::nullopt}));
    // Both id and appleUserID are required. The rows lack one or the other, hold an id that is not
    // a UUID, or give a number where a string belongs.
    for (const char* bad :
         {R"({"appleUserID":"u"})", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
          R"({"id":"not-a-uuid","appleUserID":"u"})",
          R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","appleUserID":1})"}) {
        EXPECT_THROW(decodeJsonText<AppleAccount>(bad), JsonDecodingError) << bad;
    }
    EXPECT_EQ(AppleAccountSnapshot{named}, AppleAccountSnapshot{named});
    EXPECT_NE(AppleAccountSnapshot{named}, AppleAccountSnapshot{anonymous});
}

// An empty string passes, so callers must check the length as well.
bool isLowerHex(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The state is one UUID of 36 characters and the nonce is two different ones joined, 36 + 36 = 72.
// The digest sent with the request has 64 characters, two hex digits for each of the 32 bytes of a
// SHA-256 hash.
TEST(AppleSignInChallenge, FreshStateAndNonceOfFixedLengths) {
    const auto a = AppleSignInChallenge::make();
    const auto b = AppleSignInChallenge::make();
    EXPECT_NE(a.state, b.state);
    EXPECT_NE(a.nonce, b.nonce);
    for (const auto& c : {a, b}) {
        EXPECT_EQ(c.state.size(), 36u);
        EXPECT_TRUE(Uuid::parse(c.state).has_value());
        EXPECT_EQ(c.state, Uuid::parse(c.state)->uuidString()); // upper case
        // Stops the test on a wrong length, since substr(36) below throws when the string is
        // shorter than 36 characters.
        ASSERT_EQ(c.nonce.size(), 72u);
        EXPECT_TRUE(Uuid::parse(c.nonce.substr(0, 36)).has_value());
        EXPECT_TRUE(Uuid::parse(c.nonce.substr(36)).has_value());
        EXPECT_NE(c.nonce.substr(0, 36), c.nonce.substr(36));
        const auto digest = c.requestNonce();
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_TRUE(isLowerHex(digest)) << digest;
    }
}

TEST(AppleSignInChallenge, DigestIsSha256LowerHex) {
    EXPECT_EQ(AppleSignInChallenge::sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(AppleSignInChallenge::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // State and nonce differ here, so a match with the digest of "abc" shows that the nonce is
    // hashed and the state plays no part.
    const AppleSignInChallenge c{"S", "abc"};
    EXPECT_EQ(c.requestNonce(), AppleSignInChallenge::sha256Hex("abc"));
}

TEST(AppleAuthorizationProof, AcceptedOnlyWithMatchingStateAndAllCredentials) {
    const AppleSignInChallenge challenge{"STATE", "NONCE"};
    const AppleAuthorizationProof good{"token", "code", "001.abc", "STATE", "Ada"};
    EXPECT_TRUE(good.isAcceptedFor(challenge));

    // Shows that the display name is optional. The rows below can therefore leave it out, and each
    // is refused only for the one other field that differs from the good proof.
    auto noName = good;
    noName.displayName.reset();
    EXPECT_TRUE(noName.isAcceptedFor(challenge));

    struct Row {
        const char* name;
        AppleAuthorizationProof proof;
    };
    // The state must be present and equal to the letter, so "state" does not match "STATE". Token,
    // code and user must each be non-empty.
    for (const auto& r : std::vector<Row>{
             {"noState", {"token", "code", "001.abc", std::nullopt, std::nullopt}},
             {"otherState", {"token", "code", "001.abc", "OTHER", std::nullopt}},
             {"stateCase", {"token", "code", "001.abc", "state", std::nullopt}},
             {"emptyToken", {"", "code", "001.abc", "STATE", std::nullopt}},
             {"emptyCode", {"token", "", "001.abc", "STATE", std::nullopt}},
             {"emptyUser", {"token", "code", "", "STATE", std::nullopt}},
         }) {
        EXPECT_FALSE(r.proof.isAcceptedFor(challenge)) << r.name;
    }
}

TEST(AppleAccountError, Descriptions) {
    using K = AppleAccountError::Kind;
    struct Row {
        K kind;
        const char* text;
    };
    for (const auto& r : {
             Row{K::invalidAuthorization, "Apple sign-in could not be verified. Please try again."},
             Row{K::signInRequired,
                 "Sign in with Apple again to use account features. Your local notes are safe."},
             Row{K::serviceUnavailable,
                 "The account service is unavailable. You can still use and save notes locally."},
             Row{K::secureStorageUnavailable,
                 "Your sign-in could not be stored securely. Please try again."},
         }) {
        EXPECT_EQ(AppleAccountError(r.kind).errorDescription(), r.text);
        // Both accessors must give the same text, so a handler that knows only std::exception
        // still shows the user the proper message. STREQ compares the characters, where EXPECT_EQ
        // would compare two pointers.
        EXPECT_STREQ(AppleAccountError(r.kind).what(), r.text);
    }
    EXPECT_EQ(AppleAccountError::signInRequired(), AppleAccountError(K::signInRequired));
    EXPECT_NE(AppleAccountError::signInRequired(), AppleAccountError::serviceUnavailable());
}

} // namespace
} // namespace orlune
