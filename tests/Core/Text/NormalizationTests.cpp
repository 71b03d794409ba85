#include "Core/Text/Normalization.hpp"

#include <gtest/gtest.h>

namespace orlune::text {
namespace {

struct EquivalenceCase {
    const char* a;
    const char* b;
    bool equal;
};

class ComparesCanonically : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(ComparesCanonically, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(nfc(c.a) == nfc(c.b), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComparesCanonically,
    ::testing::Values(EquivalenceCase{"é", "e\u0301", true},
                      EquivalenceCase{"Café", "Cafe\u0301", true},
                      EquivalenceCase{"\u212B", "\u00C5", true}, // Angstrom sign
                      EquivalenceCase{"q\u0307\u0323", "q\u0323\u0307", true},
                      EquivalenceCase{"e", "é", false},
                      EquivalenceCase{"\uFB01", "fi", false}, // a compatibility ligature only
                      EquivalenceCase{"", "", true}));

TEST(Nfc, ComposesAndKeepsComposedText) {
    EXPECT_EQ(nfc("e\u0301"), "é");
    EXPECT_EQ(nfc("été 👍🏽"), "été 👍🏽");
    EXPECT_EQ(nfc("\u1100\u1161"), "\uAC00");
}

} // namespace
} // namespace orlune::text
