// The blank between what a field holds and a dictation added after it.

#include "Core/Insertion/SeparatingSpace.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orlune {
namespace {

TEST(SeparatingSpace, OneBlankWhereATypistWouldTypeOne) {
    struct Case {
        std::optional<std::string> before;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // After a word or a sentence's end.
        {"Hello world.", "so for what he does", " so for what he does"},
        {"actual of", "so it's", " so it's"},
        {"Really?", "Yes", " Yes"},
        {"(aside)", "then", " then"},
        {"he said \"hi\"", "and left", " and left"},
        {"caf\u00e9", "au lait", " au lait"},
        {"10", "apples", " apples"},
        // None at the start, after white space, an opening bracket or quote.
        {"", "Hello", "Hello"},
        {"Hello ", "world", "world"},
        {"line\n", "next", "next"},
        {"tab\t", "next", "next"},
        {"call (", "maybe", "maybe"},
        {"list [", "one", "one"},
        {"say \u201c", "hi", "hi"},
        {"say \"", "hi", "hi"},
        {"\"", "quoted", "quoted"},
        // None before punctuation that closes onto the text before.
        {"Hello", ", world", ", world"},
        {"Hello", ".", "."},
        {"Really", "?", "?"},
        {"aside", ") then", ") then"},
        {"wait", "\u2026 what", "\u2026 what"},
        {"Hello", " world", " world"},
        // A field that cannot be read, and nothing to add.
        {std::nullopt, "Hello", "Hello"},
        {"Hello", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeparatingSpace::joined(c.before, c.text), c.expected)
            << "before: " << c.before.value_or("<unreadable>") << ", text: " << c.text;
    }
}

} // namespace
} // namespace orlune
