#include "Core/Base/Uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orlune {
namespace {

struct ParseCase {
    const char* text;
    const char* printed; // nullptr: refused
};

class UuidParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UuidParse, ParsesStrictlyAndPrintsUpperCase) {
    const auto& c = GetParam();
    const auto id = Uuid::parse(c.text);
    if (c.printed == nullptr) {
        EXPECT_FALSE(id.has_value()) << c.text;
    } else {
        ASSERT_TRUE(id.has_value()) << c.text;
        EXPECT_EQ(id->uuidString(), c.printed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UuidParse,
    ::testing::Values(
        ParseCase{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        ParseCase{"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        ParseCase{"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        ParseCase{"E621E1F8C36C495A93FC0C247A3E6E5F", nullptr},
        ParseCase{"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", nullptr},
        ParseCase{"E621E1F8-C36C-495A-93FC-0C247A3E6E5", nullptr},
        ParseCase{"E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", nullptr},
        ParseCase{"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", nullptr},
        ParseCase{"E621E1F8-C36C+495A-93FC-0C247A3E6E5F", nullptr},
        ParseCase{" E621E1F8-C36C-495A-93FC-0C247A3E6E5", nullptr}, ParseCase{"", nullptr}));

TEST(Uuid, RandomIsVersionFourAndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 256; ++i) {
        const auto id = Uuid::random();
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80);
        EXPECT_TRUE(seen.insert(id).second);
        EXPECT_EQ(Uuid::parse(id.uuidString()), id);
    }
}

} // namespace
} // namespace orlune
