/*
 * Checks that spoken e-mail addresses and domains are joined into written form, while "dot" and
 * "at" in ordinary speech stay words. The table runs the whole formatter, and the second test
 * calls its static helpers for joining and domain lookup on their own.
 */
#include "Core/Rules/SpokenContactFormatter.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::RuleCase;

TEST(SpokenContactFormatter, CaseTable) {
    // The word right before "at" becomes the local part, and the domain has to follow "at"
    // directly: "at the park dot com" gives "park.com" without an "@".
    const std::vector<RuleCase> cases{
        {"john dot smith at example dot com", "john.smith@example.com"},
        {"Anna AT Example DOT Org", "Anna@Example.Org"},
        {"info at shop dot co dot uk", "info@shop.co.uk"},
        {"visit example dot com", "visit example.com"},
        {"example dot co dot uk", "example.co.uk"},
        {"file dot txt", "file dot txt"},
        {"version two dot zero", "version two dot zero"},
        {"meet at the park dot com", "meet at the park.com"},
        {"write to me at example dot com", "write to me@example.com"},
        {"no address here", "no address here"},
    };
    const SpokenContactFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatter.format(c.input), c.expected);
    }
}

TEST(SpokenContactFormatter, DomainsAndJoining) {
    // Whitespace on both sides of "dot" is swallowed, even two spaces or a tab, and the words keep
    // their case.
    EXPECT_EQ(SpokenContactFormatter::joinDotted("John dot  Smith\tDOT x"), "John.Smith.x");
    EXPECT_TRUE(SpokenContactFormatter::isKnownDomain("shop.co.uk"));
    EXPECT_TRUE(SpokenContactFormatter::isKnownDomain("COM"));
    EXPECT_FALSE(SpokenContactFormatter::isKnownDomain("file.txt"));
    // Dots with no label between them must give false.
    EXPECT_FALSE(SpokenContactFormatter::isKnownDomain(".."));
}

} // namespace
} // namespace orlune
