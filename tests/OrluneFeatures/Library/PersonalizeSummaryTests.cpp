/*
 * Checks the short texts that sum up a list of words or snippets or the active style, and the rule
 * for showing a relocation notice. A list shows its first three names and counts the rest; with no
 * names left, an invitation takes their place and the summary is marked empty.
 */
#include "OrluneFeatures/Library/PersonalizeSummary.hpp"
#include "OrluneFeatures/Library/RelocationNotice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

CustomWord word(std::string term, double created) {
    return CustomWord{Uuid::random(), std::move(term), std::nullopt, Scope::personal,
                      Date::fromSecondsSinceReferenceDate(created)};
}

struct ComposeCase {
    const char* name;
    std::vector<std::string> names;
    std::string detail;
    bool empty;
};

class Compose : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(Compose, ListsThreeNamesAndCountsTheRest) {
    const PersonalizeSummary summary = PersonalizeSummary::compose(GetParam().names, "Invite");
    EXPECT_EQ(summary, (PersonalizeSummary{GetParam().detail, GetParam().empty}));
}

// Of the six names in blanksSkipped two are blank, which leaves four: three listed and "+1 more".
// The untrimmed case shows that names are joined as they are, and that a lone line break does not
// count as blank although spaces and tabs do.
INSTANTIATE_TEST_SUITE_P(
    Cases, Compose,
    ::testing::Values(
        ComposeCase{"none", {}, "Invite", true},
        ComposeCase{"allBlank", {" ", "\t "}, "Invite", true},
        ComposeCase{"three", {"a", "b", "c"}, "a, b, c", false},
        ComposeCase{"four", {"a", "b", "c", "d"}, "a, b, c +1 more", false},
        ComposeCase{"blanksSkipped", {" ", "a", "\t", "b", "c", "d"}, "a, b, c +1 more", false},
        ComposeCase{"untrimmed", {" a ", "\n"}, " a , \n", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PersonalizeSummary, WordsAreListedNewestFirstAndEqualDatesKeepTheirOrder) {
    const PersonalizeSummary summary = PersonalizeSummary::dictionary(
        {word("old", 1), word("new", 9), word("mid1", 5), word("mid2", 5)});
    // By date the order is 9, 5, 5, 1, so "old" falls into the count. The two words dated 5 keep
    // their input order, which takes a stable sort.
    EXPECT_EQ(summary.detail, "new, mid1, mid2 +1 more");
    EXPECT_EQ(PersonalizeSummary::dictionary({}).detail,
              "Teach Orlune your names, jargon and acronyms");
    EXPECT_EQ(PersonalizeSummary::snippets({}).detail, "Say a shortcut, paste a whole paragraph");
}

// A blank style name is shown unchanged and not marked empty, unlike blank names in a list; only a
// missing style brings up the invitation.
TEST(PersonalizeSummary, TheStyleLineIsTheActiveNameAsItIs) {
    EXPECT_EQ(PersonalizeSummary::style(StylePreset("x", " ", std::nullopt)),
              (PersonalizeSummary{" ", false}));
    EXPECT_EQ(PersonalizeSummary::style(std::nullopt),
              (PersonalizeSummary{"Choose how Orlune writes for you", true}));
}

TEST(RelocationNotice, ShowsOnlyWhenWantedAndNotSeen) {
    EXPECT_TRUE(RelocationNotice::shouldShow(true, false));
    EXPECT_FALSE(RelocationNotice::shouldShow(true, true));
    EXPECT_FALSE(RelocationNotice::shouldShow(false, false));
    EXPECT_EQ(RelocationNotice::seenKey, "orlune.notice.personalizeMove.seen");
}

} // namespace
} // namespace orlune
