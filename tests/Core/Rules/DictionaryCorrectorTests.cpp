/*
 * Pins how dictated text is rewritten to the user's own terms: matching ignores case and takes
 * whole words, a word may add a second form that it sounds like, and the result names the terms
 * that changed something. The constructor turns the words into ordered rules and apply() runs them
 * over the text. The shorter correct() must give the same text.
 */
#include "Core/Rules/DictionaryCorrector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

CustomWord word(std::string term, std::optional<std::string> soundsLike = std::nullopt) {
    return CustomWord{Uuid(), std::move(term), std::move(soundsLike), Scope::personal, Date()};
}

struct Case {
    std::vector<CustomWord> words;
    std::string input;
    std::string expected;
    // Each changed term appears once, in rule order rather than text order: "c++ and node.js"
    // reports Node.js before C++.
    std::vector<std::string> applied;
};

TEST(DictionaryCorrector, CaseTable) {
    // A blank term drops the whole word, sounds-like form included, so "x" stays. Hyphens,
    // underscores and a straight apostrophe bind to a word and block the match, while the curly
    // apostrophe does not. A space in a term matches any run of whitespace, so "new\nyork" is
    // found, and other characters are literal: "nodexjs" is not Node.js.
    const std::vector<Case> cases{
        {{}, "my iphone", "my iphone", {}},
        {{word("   "), word("\n", "x")}, "x y", "x y", {}},
        {{word("iPhone")},
         "my iphone and my IPHONE and my iPhone",
         "my iPhone and my iPhone and my iPhone",
         {"iPhone"}},
        {{word("Cat")},
         "cats cat's bob-cat cat-like cat_2",
         "cats cat's bob-cat cat-like cat_2",
         {}},
        {{word("Cat")}, "cat. (cat) #cat cat\u2019s", "Cat. (Cat) #Cat Cat\u2019s", {"Cat"}},
        {{word("New York")},
         "new york, New  York, new\nyork",
         "New York, New York, New York",
         {"New York"}},
        {{word("Kubernetes", "cooper netties")},
         "kubernetes and Cooper \t Netties",
         "Kubernetes and Kubernetes",
         {"Kubernetes"}},
        {{word("New York"), word("New York City")},
         "new york city and new york",
         "New York City and New York",
         {"New York City", "New York"}},
        // Equal lengths that overlap: the earlier word wins.
        {{word("ab cd"), word("cd ef")}, "ab cd ef", "ab cd ef", {}},
        {{word("AB CD"), word("CD EF")}, "ab cd ef", "AB CD ef", {"AB CD"}},
        {{word("C++"), word("Node.js")},
         "c++ and node.js but nodexjs",
         "C++ and Node.js but nodexjs",
         {"Node.js", "C++"}}, // longer form first
        {{word("  Rust  ")}, "rust", "Rust", {"Rust"}},
        {{word("iPhone")}, "", "", {}},
        // Already written as the term: claimed, but not reported.
        {{word("iPhone"), word("Phone")}, "iPhone", "iPhone", {}},
        {{word("naïve")}, "NAÏVE and naïve", "naïve and naïve", {"naïve"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const DictionaryCorrector corrector(c.words);
        const auto result = corrector.apply(c.input);
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.applied, c.applied);
        EXPECT_EQ(corrector.correct(c.input), c.expected);
    }
}

TEST(DictionaryCorrector, RulesAreLongestFormFirstThenWordOrder) {
    const DictionaryCorrector corrector(
        {word("ab", "abcdef"), word("  "), word("xyz"), word("wxyz", "q")});
    std::vector<std::string> canonicals;
    for (const auto& rule : corrector.rules()) {
        canonicals.push_back(rule.canonical);
    }
    // The lengths of the forms give the order: "abcdef" 6, "wxyz" 4, "xyz" 3, "ab" 2, "q" 1. A
    // sounds-like form carries its word's term, so "ab" comes first and "wxyz" last. The blank
    // word adds no rule.
    EXPECT_EQ(canonicals, (std::vector<std::string>{"ab", "wxyz", "xyz", "ab", "wxyz"}));
}

} // namespace
} // namespace orlune
