#include "Core/Rules/SelfCorrectionResolver.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::RuleCase;

TEST(SelfCorrectionResolver, CaseTable) {
    const std::vector<RuleCase> cases{
        {"meet at five no I mean six", "meet at five no I mean six"},
        {"Meet me at 5, no I mean 6", "Meet me at 6"},
        {"Meet me at 5, no I mean 6.", "Meet me at 6."},
        {"Meet me at 5, I meant 6", "Meet me at 6"},
        {"Meet me at 5, actually 6", "Meet me at 6"},
        {"Meet me at 5, make that 6", "Meet me at 6"},
        {"Meet me at 5, sorry 6", "Meet me at 5, sorry 6"},
        {"Meet me at 5, sorry, 6", "Meet me at 6"},
        {"Hello there. Send it to Bob, scratch that, send it to Alice",
         "Hello there. Send it to Alice"},
        {"Send it to Bob, scratch that, send it to Alice", "send it to Alice"},
        {"Send it to Bob, scratch that, send it to Alice, thanks,  ok",
         "send it to Alice, thanks, ok"},
        {"Meet at 5, no, I mean 6", "Meet at 5, no, I mean 6"},
        {"Call Bob, I mean it's Alice", "Call Bob, I mean it's Alice"},
        {"Go to the park, I mean the beach", "Go to the park, I mean the beach"},
        {"Go to the store today, I mean tomorrow", "Go to the store tomorrow"},
        {"At 5, I mean, I mean 6", "At 6"},
        {"Buy 3, I mean 4, no I mean 5, and go", "Buy 5, and go"},
        {", I mean 6", ", I mean 6"},
        {"Be there at 5, I mean", "Be there at 5, I mean"},
        // A correction never splits digit groups.
        {"It costs 1,000, no I mean 2,000", "It costs 2,000"},
        {"It costs 1,000 dollars", "It costs 1,000 dollars"},
        {"Pay 1,500, sorry, 2,500 today", "Pay 2,500 today"},
    };
    const SelfCorrectionResolver resolver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(resolver.resolve(c.input), c.expected);
    }
}

// A number is corrected whole, and the words after it stay; what cannot be told stays as
// spoken.
TEST(SelfCorrectionResolver, NumbersAreCorrectedWhole) {
    // Swapping word for word would turn "twenty five" into "twenty thirty", so the number phrase
    // is replaced as a unit and "nodes" is kept. If the correction repeats the noun, it is not
    // doubled. A different noun, as in "thirty servers", leaves the extent open. After "minus
    // five", a bare "six" does not say whether the minus still holds, so nothing is changed.
    const std::vector<RuleCase> cases{
        {"scale to twenty five nodes, no I mean thirty", "scale to thirty nodes"},
        {"scale to twenty five nodes, no I mean thirty nodes", "scale to thirty nodes"},
        {"meet at twenty five, no I mean thirty five", "meet at thirty five"},
        {"meet at twenty five past, actually thirty", "meet at thirty past"},
        {"it costs one hundred and five dollars, no I mean one hundred and ten",
         "it costs one hundred and ten dollars"},
        {"on the twenty first, I mean twenty second", "on the twenty second"},
        {"scale to 25 nodes, no I mean 30", "scale to 30 nodes"},
        {"twenty five, no I mean thirty", "thirty"},
        // The sign goes with the number.
        {"set it to minus five, no I mean minus six", "set it to minus six"},
        {"set it to five degrees, I mean minus five", "set it to minus five degrees"},
        {"set it to minus five, no I mean six", "set it to minus five, no I mean six"},
        {"set it to minus five, no I mean noon", "set it to minus five, no I mean noon"},
        // Cannot be told: stays as spoken.
        {"scale to twenty five nodes, no I mean thirty servers by friday",
         "scale to twenty five nodes, no I mean thirty servers by friday"},
        {"meet at twenty five, no I mean noon", "meet at twenty five, no I mean noon"},
        {"buy three red apples, I mean four", "buy three red apples, I mean four"},
        // Neighbours that keep the word-for-word replacement.
        {"meet at five, no I mean noon", "meet at noon"},
        {"meet at noon, I mean six", "meet at six"},
        {"scale to twenty five nodes, I mean servers", "scale to twenty five servers"},
    };
    const SelfCorrectionResolver resolver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(resolver.resolve(c.input), c.expected);
    }
}

TEST(SelfCorrectionResolver, AtMostSixCorrectionsPerCall) {
    std::string text = "go 0";
    // Eight corrections are chained, two more than one call resolves.
    for (int i = 1; i <= 8; ++i) {
        text += ", I mean " + std::to_string(i);
    }
    // Cues are worked off from the left: "go 0" becomes "go 1", and so on to "go 6" after the
    // sixth. The last two cues then stay in the text as spoken.
    EXPECT_EQ(SelfCorrectionResolver().resolve(text), "go 6, I mean 7, I mean 8");
}

} // namespace
} // namespace orlune
