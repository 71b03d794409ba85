/*
 * Pins the rules for stored snippets, custom words and their scope: how a shortcut is brought into
 * one form, and how strictly records are read back from JSON. Building a Snippet normalises its
 * shortcut, whereas decoding keeps the stored string, so the two paths can yield different
 * shortcuts for the same input.
 */
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Records/Snippet.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

const Date kCreated = Date::fromSecondsSinceReferenceDate(12345.5);

TEST(SnippetShortcut, Normalization) {
    // Outer whitespace goes first, including Unicode spaces such as U+3000, then the leading
    // slashes; the rest is lowercased behind a single "/". So "  /Sig  " gives "/sig", and blank
    // input or "///" leaves just "/". There is no second trim, which is why "/ x" keeps its space,
    // and a slash further inside, as in "a/b", stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Sig", "/sig"},
        {"  /Sig  ", "/sig"},
        {"///Addr", "/addr"},
        {"", "/"},
        {"///", "/"},
        {" \n ", "/"},
        {"Sales Intro", "/sales intro"},
        {"/ x", "/ x"},
        {"a/b", "/a/b"},
        {"\u00C9T\u00C9", "/\u00E9t\u00E9"},
        {"\u3000/Ok\u2029", "/ok"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Snippet::normalizeShortcut(input), expected) << input;
    }
}

TEST(SnippetShortcut, ConstructorNormalisesButDecodingDoesNot) {
    const auto id = Uuid::random();
    const Snippet built(id, "Sig", "Best regards", Scope::personal, kCreated);
    EXPECT_EQ(built.shortcut(), "/sig");
    EXPECT_EQ(built.id(), id);

    auto json = toJson(built);
    EXPECT_EQ(json.dump(), "{\"id\":\"" + id.uuidString() +
                               "\",\"shortcut\":\"/sig\",\"expansion\":\"Best regards\","
                               "\"scope\":\"personal\",\"createdAt\":12345.5}");
    EXPECT_EQ(fromJson<Snippet>(json), built);
    // The constructor would never produce this form, so reading it back unchanged shows that
    // decoding does not normalise.
    json["shortcut"] = "Sig";
    EXPECT_EQ(fromJson<Snippet>(json).shortcut(), "Sig");
}

TEST(SnippetEquality, EveryFieldCounts) {
    const auto id = Uuid::random();
    const Snippet a(id, "/a", "x", Scope::team, kCreated);
    auto b = a;
    EXPECT_EQ(a, b);
    // Equal snippets must hash alike, or hashed containers would miss them.
    EXPECT_EQ(std::hash<Snippet>{}(a), std::hash<Snippet>{}(b));
    // The id stays the same and only the date moves, so equality cannot rest on the id alone.
    b.createdAt = kCreated.adding(1);
    EXPECT_NE(a, b);
}

TEST(SnippetJson, EveryKeyIsRequired) {
    const auto good = toJson(Snippet(Uuid::random(), "/a", "x", Scope::team, kCreated));
    for (const char* key : {"id", "shortcut", "expansion", "scope", "createdAt"}) {
        // A fresh copy each time means that exactly one key is missing, and the message names it.
        auto json = good;
        json.erase(key);
        EXPECT_THROW(fromJson<Snippet>(json), JsonDecodingError) << key;
    }
}

TEST(CustomWordJson, OptionalSoundsLikeAndStrictScope) {
    const CustomWord word{Uuid::random(), "Kubernetes", std::nullopt, Scope::team, kCreated};
    auto json = toJson(word);
    EXPECT_FALSE(json.contains("soundsLike"));
    EXPECT_EQ(fromJson<CustomWord>(json), word);

    // An explicit null is accepted and means the same as the missing key above.
    json["soundsLike"] = nullptr;
    EXPECT_EQ(fromJson<CustomWord>(json).soundsLike, std::nullopt);

    auto withForm = word;
    withForm.soundsLike = "cooper netties";
    EXPECT_EQ(fromJson<CustomWord>(toJson(withForm)), withForm);

    auto capital = toJson(word);
    // An unknown scope string fails the decoding instead of falling back to a default scope; case
    // matters here.
    capital["scope"] = "Team";
    EXPECT_THROW(fromJson<CustomWord>(capital), JsonDecodingError);
    auto missing = toJson(word);
    missing.erase("scope");
    EXPECT_THROW(fromJson<CustomWord>(missing), JsonDecodingError);
}

TEST(ScopeValues, RawValuesNamesAndOrder) {
    EXPECT_EQ(allCases<Scope>(), (std::array{Scope::personal, Scope::team}));
    EXPECT_EQ(fromRaw<Scope>("Team"), std::nullopt);
    EXPECT_EQ(fromRaw<Scope>("team"), Scope::team);
    EXPECT_EQ(displayName(Scope::personal), "Personal");
    EXPECT_EQ(displayName(Scope::team), "Team");
    EXPECT_EQ(toJson(Scope::team), Json("team"));
    // A scope is stored as a string, so a number is refused even though it is valid JSON.
    EXPECT_THROW(fromJson<Scope>(Json(1)), JsonDecodingError);
}

} // namespace
} // namespace orlune
