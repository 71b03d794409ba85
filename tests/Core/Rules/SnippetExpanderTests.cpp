/*
 * Checks how snippet shortcuts in a text are replaced by their expansions, both typed as "/sig"
 * and spoken as "slash sig". An expander receives its snippets at construction and is then used as
 * a const object, so one instance serves a whole table of cases. The lookup tables and the limit
 * on spoken words are also read directly, because they decide which phrases expand can find.
 */
#include "Core/Rules/SnippetExpander.hpp"
#include "tests/Core/Rules/RuleCase.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::RuleCase;

Snippet snippet(std::string_view shortcut, std::string expansion) {
    return Snippet(Uuid(), shortcut, std::move(expansion), Scope::personal, Date());
}

TEST(SnippetExpander, WithoutSnippetsNothingChanges) {
    const SnippetExpander expander({});
    EXPECT_EQ(expander.expand("Thanks /sig and slash sig"), "Thanks /sig and slash sig");
}

TEST(SnippetExpander, CaseTable) {
    // "/sig" is a prefix of "/sig-long", so the longer shortcut has to win where it fits, while
    // "/sig-x" falls back to "/sig" and keeps "-x".
    const SnippetExpander expander({snippet("/sig", "Best, Ann"), snippet("/my-addr", "1 Main St"),
                                    snippet("/sig-long", "Kind regards, Ann")});
    // A letter directly before the slash blocks a match, a bracket does not. After a known domain,
    // spoken or written, "slash sig" reads as a path and stays; "dot banana" is no domain, so the
    // shortcut there expands.
    const std::vector<RuleCase> cases{
        {"Thanks /sig", "Thanks Best, Ann"},
        {"Thanks /SIG.", "Thanks Best, Ann."},
        {"Thanks Slash Sig", "Thanks Best, Ann"},
        {"and/sig", "and/sig"},
        {"(/sig)", "(Best, Ann)"},
        {"slash my dash addr", "1 Main St"},
        {"slash my addr", "1 Main St"},
        {"forward slash my hyphen addr", "1 Main St"},
        {"/my-addr", "1 Main St"},
        {"/myaddr", "/myaddr"},
        {"/sig-long", "Kind regards, Ann"},
        {"/sig-x", "Best, Ann-x"},
        {"slash sig see you", "Best, Ann see you"},
        {"slash banana and /banana", "slash banana and /banana"},
        {"example.com slash sig", "example.com slash sig"},
        {"example dot com slash sig", "example dot com slash sig"},
        {"example dot banana slash sig", "example dot banana Best, Ann"},
        {"slash\nsig", "Best, Ann"},
        {"slash sig\nmore", "Best, Ann\nmore"},
        {"a/b", "a/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(expander.expand(c.input), c.expected);
    }
}

TEST(SnippetExpander, TablesAndSpokenWordBound) {
    const SnippetExpander expander(
        {snippet("/Sig", "first"), snippet("/q_2", "q"), snippet("/a-b-c-d-e-f-g-h-i-j", "long")});
    EXPECT_EQ(expander.table().at("/sig"), "first");
    // The spoken key drops the separator, and its value is the shortcut rather than the expansion.
    EXPECT_EQ(expander.spokenTable().at("q2"), "/q_2");
    EXPECT_EQ(expander.maxSpokenWords(), 8);

    // A spoken shortcut is at most eight words: the ninth is never part of it.
    const SnippetExpander eightOrNine(
        {snippet("/a-b-c-d-e-f-g-h", "eight"), snippet("/a-b-c-d-e-f-g-h-i", "nine")});
    EXPECT_EQ(eightOrNine.expand("slash a b c d e f g h i"), "eight i");
}

TEST(SnippetExpander, LaterSnippetWithSameKeyWins) {
    // Stored shortcuts that differ only in case, as a decoded record may hold them.
    Json first = snippet("/x", "old").toJson();
    // Writing the JSON field directly puts the upper-case spelling into the record as it stands.
    first["shortcut"] = "/SIG";
    Json second = snippet("/x", "new").toJson();
    second["shortcut"] = "/sig";
    const SnippetExpander expander({Snippet::fromJson(first), Snippet::fromJson(second)});
    EXPECT_EQ(expander.expand("/sig"), "new");
}

} // namespace
} // namespace orlune
