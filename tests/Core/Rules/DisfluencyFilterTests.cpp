/*
 * Pins which hesitation sounds and repeated words leave a transcript, and how commas and spaces
 * are tidied afterwards. The filter takes the filler list and a switch for collapsing repeats; the
 * table runs with both in use, and the second test varies them.
 */
#include "Core/Rules/DisfluencyFilter.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::RuleCase;

TEST(DisfluencyFilter, CaseTable) {
    // A doubled "I" or "the" shrinks to one, but "no no" and "very very" stay until a third copy
    // follows, and numbers are left alone. Removed fillers do not separate repeats: "the um the"
    // gives "the".
    const std::vector<RuleCase> cases{
        {"Um, so we should, uh, go", "so we should, go"},
        {"I I think the the plan is is fine", "I think the plan is fine"},
        {"no no no", "no"},
        {"no no", "no no"},
        {"very very", "very very"},
        {"very very very", "very"},
        {"I, I think", "I, think"},
        {"The the. the cat", "The cat"},
        {"five five", "five five"},
        {"5 5 5", "5 5 5"},
        {"the um the", "the"},
        {"um\nhello  world", "\nhello world"},
        {"  spaced   out  ", "spaced out"},
        {"UH-HUH right... ... ...", "right... ... ..."},
        {"", ""},
    };
    const DisfluencyFilter filter(DisfluencyFilter::defaultFillers(), true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(filter.filter(c.input), c.expected);
    }
}

TEST(DisfluencyFilter, SettingsChangeWhatGoes) {
    EXPECT_EQ(DisfluencyFilter(DisfluencyFilter::defaultFillers(), false).filter("um I I  go"),
              "I I go");
    EXPECT_EQ(DisfluencyFilter({}, false).filter("um uh"), "um uh");
    // List entries must be lowercase: "Um" matches neither spelling in the text.
    EXPECT_EQ(DisfluencyFilter({"Um"}, false).filter("um Um"), "um Um");
    EXPECT_EQ(DisfluencyFilter::defaultFillers().size(), 10u);
}

} // namespace
} // namespace orlune
