#include "Core/Base/Duration.hpp"
#include "Core/Json/JsonCoding.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

struct JsonCase {
    const char* name;
    Duration duration;
    const char* json;
};

class DurationJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(DurationJson, EncodesHighLowAndRoundTrips) {
    const auto& c = GetParam();
    EXPECT_EQ(toJson(c.duration).dump(), c.json);
    EXPECT_EQ(decodeJsonText<Duration>(c.json), c.duration);
}

constexpr Duration::Attoseconds kHuge =
    (static_cast<Duration::Attoseconds>(0x1234'5678'9ABC'DEF0LL) << 64) | 0xFEDC'BA98'7654'3210ULL;

INSTANTIATE_TEST_SUITE_P(
    Table, DurationJson,
    ::testing::Values(
        JsonCase{"zero", Duration(), "[0,0]"},
        JsonCase{"twoAndAHalf", Duration::milliseconds(2500), "[0,2500000000000000000]"},
        // 60e18 = 3 * 2^64 + 4659767778871345152
        JsonCase{"sixty", Duration::seconds(60), "[3,4659767778871345152]"},
        JsonCase{"minusOneAtto", Duration::fromAttoseconds(-1), "[-1,18446744073709551615]"},
        JsonCase{"minusTwoAndAHalf", -Duration::milliseconds(2500), "[-1,15946744073709551616]"},
        JsonCase{"huge", Duration::fromAttoseconds(kHuge),
                 "[1311768467463790320,18364758544493064720]"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Duration, ComponentsAndSeconds) {
    const auto d = Duration::fromComponents(2, 500'000'000'000'000'000);
    EXPECT_EQ(d.secondsComponent(), 2);
    EXPECT_EQ(d.attosecondsComponent(), 500'000'000'000'000'000);
    EXPECT_DOUBLE_EQ(d.toSeconds(), 2.5);
    const auto n = -d;
    EXPECT_EQ(n.secondsComponent(), -2);
    EXPECT_EQ(n.attosecondsComponent(), -500'000'000'000'000'000);
    EXPECT_DOUBLE_EQ(n.toSeconds(), -2.5);
    EXPECT_EQ(Duration::fromSeconds(2.5), d);
    EXPECT_EQ(Duration::fromSeconds(std::numeric_limits<double>::quiet_NaN()), Duration());
}

TEST(Duration, RejectsMalformedJson) {
    for (const char* text : {"[1]", "[1,2,3]", "\"2.5\"", "[1.5,0]", "[0,-1]", "{}", "2.5"}) {
        EXPECT_THROW(decodeJsonText<Duration>(text), JsonDecodingError) << text;
    }
}

} // namespace
} // namespace orlune
