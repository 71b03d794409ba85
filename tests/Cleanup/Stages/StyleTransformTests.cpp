#include "Cleanup/Stages/StyleTransform.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

struct Case {
    std::string style;
    std::string input;
    std::string expected;
};

StylePreset preset(const std::string& id) {
    return StylePreset(id, id, std::nullopt);
}

TEST(StyleTransform, CaseTable) {
    const std::vector<Case> cases{
        {"standard", "  keep   me  ", "  keep   me  "},
        {"friendly", " don't ", " don't "},
        {"custom.ABC", "really", "really"},
        {"formal", "  \n ", "  \n "},
        {"Formal", "don't", "don't"},
        {"bullets", "We ship Monday. Dr. Lee reviews it! Done",
         "\u2022 We ship Monday.\n\u2022 Dr. Lee reviews it!\n\u2022 Done"},
        {"bullets", "Version 2.1 ships", "\u2022 Version 2.1 ships"},
        {"bullets", "  Already \u2022 listed. Yes  ", "Already \u2022 listed. Yes"},
        {"bullets", "Hello", "\u2022 Hello"},
        {"bullets", "See e.g. this. And Acme Inc.", "\u2022 See e.g. this.\n\u2022 And Acme Inc."},
        {"bullets", "Why?\nBecause.", "\u2022 Why?\n\u2022 Because."},
        {"crisp", "I really just want to, you know, ship it in order to test",
         "I want to, ship it to test"},
        {"crisp", "due to the fact that it rained", "Because it rained"},
        {"formal", "well, I don't think it's ready", "I do not think it is ready"},
        {"formal", "Don\u2019t go", "Do not go"},
        {"formal", "I'M sure we'll WIN", "I am sure we will WIN"},
        {"formal", "first line\n\nsecond\nthird", "First line second\nthird"},
        {"formal", "we're gonna go, kinda", "We are going to go,"},
        // Words with a content sense stay unless they stand as an interjection.
        {"formal", "I like it", "I like it"},
        {"formal", "It was, like, huge", "It was, huge"},
        {"formal", "I am well and do you know him? I mean it",
         "I am well and do you know him? I mean it"},
        {"formal", "I mean, you know, it works well.", "It works well."},
        {"formal", "Well", ""},
    };
    const StyleTransform transform;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style + ": " + c.input);
        EXPECT_EQ(transform.apply(c.input, preset(c.style)), c.expected);
    }
}

} // namespace
} // namespace orlune
