/*
 * Pins when a phrase said twice in a row is cut to one copy. The constructor takes the longest
 * phrase to look for, counted in words, and a list of single words that may be collapsed as well.
 */
#include "Core/Rules/RepeatedPhraseCollapser.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::RuleCase;

TEST(RepeatedPhraseCollapser, CaseTable) {
    // With a window of 6, the six-word phrase collapses and the seven-word one stays. A comma
    // between the copies does not matter, but a full stop keeps them apart. Number phrases and
    // runs of one word are left alone.
    const std::vector<RuleCase> cases{
        {"I think I think we should go", "I think we should go"},
        {"We should we should go", "We should go"},
        {"the red car, the red car is parked", "the red car is parked"},
        {"Go home. Go home.", "Go home. Go home."},
        {"twenty five twenty five", "twenty five twenty five"},
        {"1 2 1 2", "1 2 1 2"},
        {"no no no no", "no no no no"},
        {"a b c d e f g a b c d e f g", "a b c d e f g a b c d e f g"},
        {"a b c d e f a b c d e f", "a b c d e f"},
        {"a b a b a b", "a b"},
        {"Kubernetes Kubernetes cluster", "Kubernetes Kubernetes cluster"},
        {"  single  ", "  single  "},
        {"", ""},
        {"one  two\n\nx y x y", "one two\n\nx y"},
    };
    const RepeatedPhraseCollapser collapser(6, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(collapser.collapse(c.input), c.expected);
    }
}

TEST(RepeatedPhraseCollapser, AllowlistCollapsesDoubledWords) {
    const RepeatedPhraseCollapser collapser(1, {"Kubernetes"});
    // A window of 1 is raised to 2, the shortest phrase.
    EXPECT_EQ(collapser.maxWindow(), 2);
    EXPECT_EQ(collapser.collapse("Kubernetes Kubernetes cluster"), "Kubernetes cluster");
    // The list is matched without regard to case, and here the later spelling remains.
    EXPECT_EQ(collapser.collapse("kubernetes Kubernetes"), "Kubernetes");
    EXPECT_EQ(collapser.collapse("Kubernetes. Kubernetes"), "Kubernetes. Kubernetes");
    EXPECT_EQ(collapser.collapse("go go"), "go go");
}

} // namespace
} // namespace orlune
