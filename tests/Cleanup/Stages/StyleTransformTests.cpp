/*
 * Table tests for StyleTransform::apply, which rewrites a text according to the id of its style
 * preset. The ids bullets, crisp and formal change the text; the others tried here return it
 * untouched, outer spaces included. The first table covers the rules of each style, the second the
 * phrases that are filler in one place and content in another. Expected strings are exact, so
 * leftover commas and capitals count.
 */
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

// "you know", "kind of" and "sort of" go only where they are fillers; after the words that make
// them content they stay.
TEST(StyleTransform, HedgesWithAContentSense) {
    // A comma cuts the phrase off from the word before it: "what kind of car" keeps its phrase,
    // but "what, you know, happened" loses it. A filler between commas takes one comma along, so
    // "so, you know, we left" becomes "So, we left". The first letter is capitalized even when no
    // word is dropped.
    const std::vector<Case> cases{
        {"crisp", "do you know him", "Do you know him"},
        {"crisp", "what kind of car is it", "What kind of car is it"},
        {"formal", "what kind of car is it", "What kind of car is it"},
        {"crisp", "Did you know that", "Did you know that"},
        {"crisp", "Don\u2019t you know it", "Don\u2019t you know it"},
        {"crisp", "if you know the answer, say it", "If you know the answer, say it"},
        {"crisp", "whether you know it or not", "Whether you know it or not"},
        {"crisp", "as you know, we ship", "As you know, we ship"},
        {"formal", "which sort of plan works", "Which sort of plan works"},
        {"crisp", "this sort of thing", "This sort of thing"},
        {"crisp", "that kind of day", "That kind of day"},
        {"formal", "a kind of magic", "A kind of magic"},
        {"crisp", "the sort of person who asks", "The sort of person who asks"},
        {"crisp", "any kind of help, some kind of plan, every kind of tool",
         "Any kind of help, some kind of plan, every kind of tool"},
        {"formal", "no sort of answer", "No sort of answer"},
        {"formal", "Does kind of matter", "Does kind of matter"},
        // Fillers still go.
        {"crisp", "it was sort of a big deal", "It was a big deal"},
        {"formal", "it was sort of a big deal", "It was a big deal"},
        {"crisp", "I kind of like it", "I like it"},
        {"formal", "we kind of agreed", "We agreed"},
        {"crisp", "so, you know, we left", "So, we left"},
        {"crisp", "we left, you know", "We left,"},
        {"crisp", "what, you know, happened", "What, happened"},
    };
    const StyleTransform transform;
    for (const auto& c : cases) {
        // The style is part of the trace because the same input appears under both crisp and
        // formal.
        SCOPED_TRACE(c.style + ": " + c.input);
        EXPECT_EQ(transform.apply(c.input, preset(c.style)), c.expected);
    }
}

} // namespace
} // namespace orlune
