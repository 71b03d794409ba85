#include "Core/Text/Lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune::text {
namespace {

using Parts = std::vector<std::string_view>;

struct SplitCase {
    const char* text;
    const char* first;
    Parts lineFeedParts;
    Parts newlineParts;
};

class SplitsLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitsLines, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(firstLine(c.text), c.first);
    EXPECT_EQ(splitAtLineFeeds(c.text), c.lineFeedParts);
    EXPECT_EQ(splitAtNewlines(c.text), c.newlineParts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitsLines,
    ::testing::Values(SplitCase{"", "", {""}, {""}}, SplitCase{"one", "one", {"one"}, {"one"}},
                      SplitCase{"a\nb", "a", {"a", "b"}, {"a", "b"}},
                      SplitCase{"a\n\nb", "a", {"a", "", "b"}, {"a", "", "b"}},
                      SplitCase{"a\n", "a", {"a", ""}, {"a", ""}},
                      SplitCase{"\na", "", {"", "a"}, {"", "a"}},
                      // CR LF is one character and not a line feed.
                      SplitCase{"a\r\nb", "a\r\nb", {"a\r\nb"}, {"a", "b"}},
                      SplitCase{"a\r\nb\nc", "a\r\nb", {"a\r\nb", "c"}, {"a", "b", "c"}},
                      SplitCase{"\r\n\n", "\r\n", {"\r\n", ""}, {"", "", ""}},
                      SplitCase{"a\rb", "a\rb", {"a\rb"}, {"a", "b"}},
                      SplitCase{"a\n\rb", "a", {"a", "\rb"}, {"a", "", "b"}},
                      SplitCase{"a\u2028b\u2029c\u0085d\ve\ff",
                                "a\u2028b\u2029c\u0085d\ve\ff",
                                {"a\u2028b\u2029c\u0085d\ve\ff"},
                                {"a", "b", "c", "d", "e", "f"}},
                      SplitCase{"é\n👍🏽", "é", {"é", "👍🏽"}, {"é", "👍🏽"}}));

} // namespace
} // namespace orlune::text
