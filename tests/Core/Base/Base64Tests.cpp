#include "Core/Base/Base64.hpp"
#include "Core/Base/Sha256.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(Base64, RoundTripsEveryPaddingLength) {
    for (const std::string_view text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        const std::string encoded = base64Encoded(bytes(text));
        EXPECT_EQ(base64Decoded(encoded), bytes(text)) << encoded;
    }
    EXPECT_EQ(base64Encoded(bytes("foobar")), "Zm9vYmFy");
    EXPECT_EQ(base64Encoded(bytes("fo")), "Zm8=");
    const std::vector<std::uint8_t> high{0xFB, 0xFF, 0x00};
    EXPECT_EQ(base64Encoded(high), "+/8A");
    EXPECT_EQ(base64Decoded("+/8A"), high);
}

TEST(Base64, RefusesAnythingButThePaddedAlphabet) {
    for (const std::string_view text : {"Zm9v\n", "Zm9v YmFy", "Zm8", "Zm9vY", "Zm=v",
                                        "Z===", "====", "Zm9v-_==", "Zm9v\r\nYmFy", "Zm9vYmFy="}) {
        EXPECT_EQ(base64Decoded(text), std::nullopt) << text;
    }
}

TEST(Sha256, HexOfKnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("https://api.openai.com"),
              sha256Hex(std::string("https://api.") + "openai.com"));
}

TEST(Sha256, PiecesHashLikeTheWhole) {
    const std::string text(200'003, 'x');
    Sha256Hasher hasher;
    hasher.update(std::string_view(text).substr(0, 7));
    hasher.update(nullptr, 0);
    hasher.update(std::string_view(text).substr(7));
    EXPECT_EQ(hasher.finalHex(), sha256Hex(text));
    EXPECT_THROW(hasher.update("late"), std::logic_error);
    EXPECT_EQ(Sha256Hasher().finalHex(), sha256Hex(""));
}

} // namespace
} // namespace orlune
