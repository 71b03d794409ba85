#include "Core/Rules/SpokenEntityFormatter.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testing::RuleCase;

TEST(SpokenEntityFormatter, CaseTable) {
    const std::vector<RuleCase> cases{
        {"", ""},
        {"nothing special here", "nothing special here"},
        {"call five five five one two one two at three thirty pm", "call 555-1212 at 3:30 PM"},
        {"it costs twenty five dollars and fifty cents", "it costs $25.50"},
        {"mail john at example dot com by march third", "mail john@example.com by march 3"},
        {"we need one hundred and twenty chairs and nine tables",
         "we need 120 chairs and nine tables"},
        {"first line\n\ntwenty dollars", "first line\n\n$20"},
        {"five five five\none two one two", "five five five\none two one two"},
        {"twelve pm and twenty five dollars", "12 PM and $25"},
        {"which one am I", "which one am I"},
    };
    const SpokenEntityFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatter.format(c.input), c.expected);
    }
}

} // namespace
} // namespace orlune
