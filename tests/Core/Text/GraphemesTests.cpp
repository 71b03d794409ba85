#include "Core/Text/Graphemes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orlune::text {
namespace {

struct CountCase {
    const char* text;
    std::size_t count;
};

class CountsCharacters : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountsCharacters, Table) {
    EXPECT_EQ(graphemeCount(GetParam().text), GetParam().count) << GetParam().text;
    EXPECT_EQ(graphemes(GetParam().text).size(), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountsCharacters,
    ::testing::Values(CountCase{"", 0}, CountCase{"abc", 3}, CountCase{"\r\n", 1},
                      CountCase{"\n\r", 2}, CountCase{"a\r\nb", 3}, CountCase{"e\u0301", 1},
                      CountCase{"a\u0308\u0301", 1}, CountCase{"\u1100\u1161\u11A8", 1},
                      CountCase{"👍", 1}, CountCase{"👍🏽", 1}, CountCase{"👍🏽👍🏿", 2},
                      CountCase{"👨‍👩‍👧‍👦", 1}, CountCase{"👩🏽‍💻", 1},
                      CountCase{"🏳️‍🌈", 1}, CountCase{"🇩🇪", 1}, CountCase{"🇩🇪🇫🇷", 2},
                      CountCase{"🇩🇪🇫", 2}, CountCase{"❤️", 1}, CountCase{"1️⃣", 1},
                      CountCase{"Ünïcödé", 7}));

TEST(Graphemes, AreViewsThatCoverTheText) {
    const std::string text = "a👍🏽e\u0301\r\n🇩🇪";
    const auto parts = graphemes(text);
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[1], "👍🏽");
    EXPECT_EQ(parts[2], "e\u0301");
    EXPECT_EQ(parts[3], "\r\n");
    std::string joined;
    for (const auto part : parts) {
        joined.append(part);
    }
    EXPECT_EQ(joined, text);
}

struct CutCase {
    const char* text;
    std::size_t n;
    const char* prefix;
    const char* suffix;
};

class CutsWholeCharacters : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutsWholeCharacters, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(prefixGraphemes(c.text, c.n), c.prefix);
    EXPECT_EQ(suffixGraphemes(c.text, c.n), c.suffix);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutsWholeCharacters,
    ::testing::Values(CutCase{"hello", 2, "he", "lo"}, CutCase{"hello", 0, "", ""},
                      CutCase{"hi", 5, "hi", "hi"}, CutCase{"", 3, "", ""},
                      CutCase{"👍🏽ab👨‍👩‍👧", 1, "👍🏽", "👨‍👩‍👧"},
                      CutCase{"e\u0301\r\nx", 2, "e\u0301\r\n", "\r\nx"}));

} // namespace
} // namespace orlune::text
