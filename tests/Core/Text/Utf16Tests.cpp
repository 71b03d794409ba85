/*
 * Checks the conversions between UTF-8 and ICU's UTF-16 strings, the unit count made from UTF-8,
 * and the test for well-formed bytes. Counting and converting must agree even on malformed input,
 * since ranges elsewhere are expressed in these units.
 */
#include "Core/Text/Utf16.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orlune::text {
namespace {

struct LengthCase {
    std::string utf8;
    int32_t units;
};

class CountsUtf16Units : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CountsUtf16Units, AsTheConversionDoes) {
    const auto& c = GetParam();
    EXPECT_EQ(utf16Length(c.utf8), c.units);
    EXPECT_EQ(toUtf16(c.utf8).length(), c.units);
}

// Malformed bytes count as the U+FFFD that replaces them: the cut sequence after "a" becomes one,
// giving 2, while \xC0\xAF becomes two. The thumbs-up with a skin tone is two surrogate pairs,
// hence 4.
INSTANTIATE_TEST_SUITE_P(Table, CountsUtf16Units,
                         ::testing::Values(LengthCase{"", 0}, LengthCase{"abc", 3},
                                           LengthCase{"é", 1}, LengthCase{"€", 1},
                                           LengthCase{"👍", 2}, LengthCase{"👍🏽", 4},
                                           LengthCase{"\xFF", 1}, LengthCase{"a\xE2\x82", 2},
                                           LengthCase{"\xC0\xAF", 2}));

TEST(Utf16, RoundTripsAndReplacesInvalidBytes) {
    const std::string text = "héllo 👍🏽 wörld";
    EXPECT_EQ(toUtf8(toUtf16(text)), text);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(toUtf8(toUtf16("a\xFF"
                             "b")),
              "a\uFFFDb");
    // Ranges are counted in UTF-16 units: the thumbs-up takes two.
    EXPECT_EQ(toUtf8(toUtf16("👍ok"), 2, 2), "ok");
    EXPECT_EQ(toUtf8(toUtf16("👍ok"), 0, 2), "👍");
}

TEST(Utf16, TellsWellFormedUtf8) {
    // The last entry is U+FFFD itself, which is valid input, so looking for replacement characters
    // after a conversion would misjudge it.
    for (const std::string good : {"", "abc", "h\xC3\xA9", "\xF0\x9F\x91\x8D", "\xEF\xBF\xBD"}) {
        EXPECT_TRUE(isValidUtf8(good)) << good;
    }
    // A stray byte, a cut sequence, an overlong "/", an encoded surrogate, past U+10FFFF.
    for (const std::string bad :
         {"\xFF", "a\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(isValidUtf8(bad));
    }
}

} // namespace
} // namespace orlune::text
