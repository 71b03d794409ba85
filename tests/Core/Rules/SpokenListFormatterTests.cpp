/*
 * Checks when spoken enumerations are turned into bullet lines and when a text is left exactly as
 * it was. Two forms count as lists: sentences opened by "First", "Second" and the like, and
 * comma-separated items after an introduction. The later test calls the helpers for splitting,
 * speech verbs and rendering directly, to pin down edge cases the full texts do not show.
 */
#include "Core/Rules/SpokenListFormatter.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::RuleCase;

TEST(SpokenListFormatter, CaseTable) {
    // A sequence has to start with "first" and have at least two steps, and an inline list needs
    // three items, so "bread and butter" stays. A speech verb before the colon, a clock time or an
    // existing bullet also prevents a list. A single closing mark is dropped from an item, but the
    // dots of "go..." are kept.
    const std::vector<RuleCase> cases{
        {"First, buy milk. Second, call mom. Finally, book the flight.",
         "\u2022 buy milk\n\u2022 call mom\n\u2022 book the flight"},
        {"Here is the plan. First, wake up. Then, eat.",
         "Here is the plan.\n\u2022 wake up\n\u2022 eat"},
        {"Second, do this. Third, do that.", "Second, do this. Third, do that."},
        {"First, do this.", "First, do this."},
        {"first: pack\nsecond: go...", "\u2022 pack\n\u2022 go..."},
        {"The ingredients are eggs, flour, milk and sugar.",
         "The ingredients are:\n\u2022 eggs\n\u2022 flour\n\u2022 milk\n\u2022 sugar"},
        {"Bring these: a tent, a stove, and a lamp",
         "Bring these:\n\u2022 a tent\n\u2022 a stove\n\u2022 a lamp"},
        {"Pick one: tea, coffee or juice!", "Pick one:\n\u2022 tea\n\u2022 coffee\n\u2022 juice"},
        {"We need: salt and pepper, oil, vinegar",
         "We need:\n\u2022 salt and pepper\n\u2022 oil\n\u2022 vinegar"},
        {"We need: bread and butter", "We need: bread and butter"},
        {"She told me: apples, pears and plums", "She told me: apples, pears and plums"},
        {"Meet at 3:30 with Ann, Bob and Cy", "Meet at 3:30 with Ann, Bob and Cy"},
        {"Notes\n- eggs, flour, milk and sugar", "Notes\n- eggs, flour, milk and sugar"},
        {"  * First, a. Second, b.", "  * First, a. Second, b."},
        {"Shopping\n\u2022 eggs, flour, milk and sugar",
         "Shopping\n\u2022 eggs, flour, milk and sugar"},
        {"   \n ", "   \n "},
    };
    const SpokenListFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatter.format(c.input), c.expected);
    }
}

TEST(SpokenListFormatter, ItemsSplitOnlyTheLastPart) {
    // An "and" in an earlier part belongs to the item, so "salt and pepper" stays whole here.
    EXPECT_EQ(SpokenListFormatter::splitItems("salt and pepper, oil, vinegar"),
              (std::vector<std::string>{"salt and pepper", "oil", "vinegar"}));
    EXPECT_EQ(SpokenListFormatter::splitItems("oil, vinegar, salt AND pepper"),
              (std::vector<std::string>{"oil", "vinegar", "salt", "pepper"}));
    // Empty parts are dropped, and a leading "or" is removed from the last item.
    EXPECT_EQ(SpokenListFormatter::splitItems(" , or tea,"), (std::vector<std::string>{"tea"}));
    // Case and trailing whitespace must not hide the verb.
    EXPECT_TRUE(SpokenListFormatter::endsWithSpeechVerb("  He SAID \n"));
    // An empty introduction must not leave a blank first line.
    EXPECT_EQ(SpokenListFormatter::render("", {"a", "b"}), "\u2022 a\n\u2022 b");
}

} // namespace
} // namespace orlune
