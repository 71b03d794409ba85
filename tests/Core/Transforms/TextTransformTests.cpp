/*
 * Checks the values that describe a text transformation: the transform with its prompt, layout or
 * diagram style, the groups that offer transforms, and the availability, error and result types
 * around them. Most of it is tabular, with rows naming the case that failed. The JSON tests fix
 * the written form exactly, then show what decoding tolerates and what it refuses. Equality is
 * tested throughout, because other checks compare whole values.
 */
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Transforms/GeneratedImage.hpp"
#include "Core/Transforms/TextTransform.hpp"
#include "Core/Transforms/TransformAvailability.hpp"
#include "Core/Transforms/TransformError.hpp"
#include "Core/Transforms/TransformGroup.hpp"
#include "Core/Transforms/TransformResult.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>

namespace orlune {
namespace {

// Repeats whole byte sequences, so a piece of several code points stays intact in each copy; zero
// or a negative count gives an empty string.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

// The limit counts user-perceived characters after trimming. A family emoji is five code points
// and 18 bytes, so 500 of them take 9000 bytes and still pass. The row with blanks around holds
// 505 characters and passes because the outer five are not counted. Kinds without a prompt are
// valid as they are.
TEST(TextTransform, IsValid) {
    struct Row {
        const char* name;
        TextTransform transform;
        bool valid;
    };
    const std::vector<Row> rows{
        {"blank", TextTransform::custom(" \n\t "), false},
        {"empty", TextTransform::custom(""), false},
        {"exactly500", TextTransform::custom(repeat("a", 500)), true},
        {"501", TextTransform::custom(repeat("a", 501)), false},
        {"500WithBlanksAround", TextTransform::custom("  \n" + repeat("a", 500) + " \n"), true},
        // Each family emoji is one character of many bytes.
        {"500Emoji",
         TextTransform::custom(repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 500)), true},
        {"501Emoji", TextTransform::custom(repeat("\U0001F44D\U0001F3FD", 501)), false},
        {"500Combining", TextTransform::custom(repeat("e\u0301", 500)), true},
        {"linkedIn", TextTransform::linkedInPost(), true},
        {"slack", TextTransform::slackMessage(), true},
        {"layout", TextTransform::layout(TextLayout::numbered), true},
        {"diagram", TextTransform::diagram(DiagramStyle::creative), true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.transform.isValid(), r.valid) << r.name;
    }
    EXPECT_EQ(TextTransform::maxPromptLength, 500u);
}

TEST(TextTransform, TitlesSymbolsAndOutput) {
    struct Row {
        TextTransform transform;
        const char* title;
        const char* symbol;
        TextTransform::Output output;
    };
    using O = TextTransform::Output;
    // Diagrams are the kind that yields an image; the other kinds yield text. The temporary vector
    // lives until the loop ends, so the references into it stay valid.
    for (const auto& r : std::vector<Row>{
             {TextTransform::custom("anything"), "Rewrite", "wand.and.sparkles", O::text},
             {TextTransform::layout(TextLayout::mixed), "Paragraphs and bullets",
              "text.justify.left", O::text},
             {TextTransform::layout(TextLayout::bullets), "Bullets", "list.bullet", O::text},
             {TextTransform::layout(TextLayout::numbered), "Numbered list", "list.number", O::text},
             {TextTransform::diagram(DiagramStyle::outline), "Outline", "list.bullet.indent",
              O::image},
             {TextTransform::diagram(DiagramStyle::flowchart), "Flowchart", "flowchart", O::image},
             {TextTransform::diagram(DiagramStyle::creative), "Go creative", "paintpalette",
              O::image},
             {TextTransform::linkedInPost(), "LinkedIn post", "person.crop.rectangle", O::text},
             {TextTransform::slackMessage(), "Slack DM", "bubble.left.and.text.bubble.right",
              O::text},
         }) {
        EXPECT_EQ(r.transform.title(), r.title);
        EXPECT_EQ(r.transform.symbolName(), r.symbol);
        EXPECT_EQ(r.transform.output(), r.output) << r.title;
    }
    // The enums give the same strings as the transforms that carry them.
    EXPECT_EQ(title(TextLayout::bullets), "Bullets");
    EXPECT_EQ(symbolName(DiagramStyle::creative), "paintpalette");
}

TEST(TextTransform, EqualityAndHash) {
    const std::hash<TextTransform> hash;
    // Includes pairs of the same kind with different payloads, so comparing or hashing by kind
    // alone would not be enough.
    const std::vector<TextTransform> distinct{
        TextTransform::custom("a"),
        TextTransform::custom("b"),
        TextTransform::linkedInPost(),
        TextTransform::slackMessage(),
        TextTransform::layout(TextLayout::mixed),
        TextTransform::layout(TextLayout::bullets),
        TextTransform::diagram(DiagramStyle::outline),
        TextTransform::diagram(DiagramStyle::flowchart),
    };
    std::unordered_set<TextTransform> set(distinct.begin(), distinct.end());
    // The set would be smaller if two of these values were taken as equal.
    EXPECT_EQ(set.size(), distinct.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            // Compares each value with each, itself included, so equality is checked in both
            // directions.
            EXPECT_EQ(distinct[i] == distinct[j], i == j);
        }
    }
    // Equal values must hash alike. Different hashes for different values are not demanded, as
    // collisions are allowed.
    EXPECT_EQ(hash(TextTransform::custom("a")), hash(TextTransform::custom("a")));
    EXPECT_EQ(allCases<TextLayout>(),
              (std::array{TextLayout::mixed, TextLayout::bullets, TextLayout::numbered}));
    EXPECT_EQ(allCases<DiagramStyle>(),
              (std::array{DiagramStyle::outline, DiagramStyle::flowchart, DiagramStyle::creative}));
    // "Bullets" is the title; the raw value is in lower case and must match exactly.
    EXPECT_EQ(fromRaw<TextLayout>("Bullets"), std::nullopt);
}

struct GoldenCase {
    // Used as the test's name, so it must be unique and hold only letters, digits or underscores.
    const char* name;
    TextTransform transform;
    const char* json;
};

class TextTransformJson : public ::testing::TestWithParam<GoldenCase> {};

// Checks both directions against the same text, so a change to names or spacing cannot go
// unnoticed by altering the encoder and decoder together.
TEST_P(TextTransformJson, EncodesGoldenTextAndDecodesBack) {
    const auto& c = GetParam();
    EXPECT_EQ(encodeJsonText(c.transform), c.json);
    EXPECT_EQ(decodeJsonText<TextTransform>(c.json), c.transform);
}

// The single outer key names the kind and its object holds the payload: "prompt" for custom, "_0"
// for a layout or diagram style. Kinds without a payload still write an empty object, which the
// decoder needs to find.
INSTANTIATE_TEST_SUITE_P(
    Golden, TextTransformJson,
    ::testing::Values(
        GoldenCase{"custom", TextTransform::custom("Make it \"short\""),
                   R"({"custom":{"prompt":"Make it \"short\""}})"},
        GoldenCase{"linkedIn", TextTransform::linkedInPost(), R"({"linkedInPost":{}})"},
        GoldenCase{"slack", TextTransform::slackMessage(), R"({"slackMessage":{}})"},
        GoldenCase{"layoutMixed", TextTransform::layout(TextLayout::mixed),
                   R"({"layout":{"_0":"mixed"}})"},
        GoldenCase{"layoutBullets", TextTransform::layout(TextLayout::bullets),
                   R"({"layout":{"_0":"bullets"}})"},
        GoldenCase{"layoutNumbered", TextTransform::layout(TextLayout::numbered),
                   R"({"layout":{"_0":"numbered"}})"},
        GoldenCase{"diagramOutline", TextTransform::diagram(DiagramStyle::outline),
                   R"({"diagram":{"_0":"outline"}})"},
        GoldenCase{"diagramFlowchart", TextTransform::diagram(DiagramStyle::flowchart),
                   R"({"diagram":{"_0":"flowchart"}})"},
        GoldenCase{"diagramCreative", TextTransform::diagram(DiagramStyle::creative),
                   R"({"diagram":{"_0":"creative"}})"}),
    [](const auto& p) { return std::string(p.param.name); });

// Unknown members are skipped both beside the kind and inside its payload. They do not count as a
// second kind, so "version" next to "slackMessage" is harmless.
TEST(TextTransformJsonReading, IgnoresOtherMembers) {
    EXPECT_EQ(decodeJsonText<TextTransform>(R"({"slackMessage":{},"version":3})"),
              TextTransform::slackMessage());
    EXPECT_EQ(decodeJsonText<TextTransform>(R"({"layout":{"_0":"bullets","extra":1}})"),
              TextTransform::layout(TextLayout::bullets));
    EXPECT_EQ(toJson(TextLayout::numbered).dump(), R"("numbered")");
    EXPECT_EQ(fromJson<DiagramStyle>(Json("flowchart")), DiagramStyle::flowchart);
}

// Just the recognised keys are counted. The first text has two, the empty object none, and the
// third also none, because neither of its keys names a kind.
TEST(TextTransformJsonReading, WrongNumberOfCasesFailsWithThePeerMessage) {
    for (const char* text : {
             R"({"custom":{"prompt":"x"},"layout":{"_0":"mixed"}})",
             R"({})",
             R"({"other":{},"more":1})",
         }) {
        try {
            decodeJsonText<TextTransform>(text);
            // Does not end the test, so the remaining texts are still tried.
            ADD_FAILURE() << "decoded " << text;
        } catch (const JsonDecodingError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
}

// Each text has one fault: an unknown or wrongly cased raw value, a missing payload member, a
// payload of the wrong type, or an array in place of the outer object. Even a kind without payload
// needs an object, so null is refused. The error's type is checked, not its message.
TEST(TextTransformJsonReading, MalformedPayloadsFail) {
    for (const char* text : {
             R"({"layout":{"_0":"columns"}})",
             R"({"layout":{}})",
             R"({"layout":"bullets"})",
             R"({"diagram":{"_0":"Outline"}})",
             R"({"custom":{}})",
             R"({"custom":{"prompt":7}})",
             R"({"linkedInPost":null})",
             R"(["custom"])",
         }) {
        EXPECT_THROW(decodeJsonText<TextTransform>(text), JsonDecodingError) << text;
    }
}

TEST(TransformGroup, Catalogue) {
    const auto& all = TransformGroup::all();
    // Stops the test on a wrong size, since the fixed indexes below would otherwise read past the
    // end.
    ASSERT_EQ(all.size(), 5u);
    // The group that asks for a prompt has no ready-made variants; its transform depends on what
    // the user writes.
    EXPECT_EQ(all[0], (TransformGroup{"Rewrite", "wand.and.sparkles", {}, true}));
    EXPECT_EQ(
        all[1],
        (TransformGroup{
            "LinkedIn post", "person.crop.rectangle", {TextTransform::linkedInPost()}, false}));
    EXPECT_EQ(all[2], (TransformGroup{"Slack DM",
                                      "bubble.left.and.text.bubble.right",
                                      {TextTransform::slackMessage()},
                                      false}));
    EXPECT_EQ(all[3].title, "Format");
    EXPECT_EQ(all[3].symbol, "list.bullet.rectangle");
    // ElementsAre also checks the order, which is the order of the enum's cases.
    EXPECT_THAT(all[3].variants,
                ::testing::ElementsAre(TextTransform::layout(TextLayout::mixed),
                                       TextTransform::layout(TextLayout::bullets),
                                       TextTransform::layout(TextLayout::numbered)));
    EXPECT_EQ(all[4].title, "Diagram");
    EXPECT_EQ(all[4].symbol, "point.3.connected.trianglepath.dotted");
    EXPECT_THAT(all[4].variants,
                ::testing::ElementsAre(TextTransform::diagram(DiagramStyle::outline),
                                       TextTransform::diagram(DiagramStyle::flowchart),
                                       TextTransform::diagram(DiagramStyle::creative)));
    // Starts at 1 because the first group is the one that does ask for a prompt.
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_FALSE(all[i].asksForPrompt);
    }
}

// An unavailable error shows the message its availability carries. The ready state carries none,
// so that row falls back to the general sentence. Both errorDescription and what must return the
// same text.
TEST(TransformError, Descriptions) {
    struct Row {
        TransformError error;
        const char* text;
    };
    for (const auto& r : std::vector<Row>{
             {TransformError::unavailable(TransformAvailability::ready()),
              "Couldn't reshape this text."},
             {TransformError::unavailable(
                  TransformAvailability::needsImageProvider("Set up an image provider first.")),
              "Set up an image provider first."},
             {TransformError::unavailable(
                  TransformAvailability::needsTextEngine("Choose a polishing engine.")),
              "Choose a polishing engine."},
             {TransformError::failed("HTTP 500"), "HTTP 500"},
             {TransformError::noResult(),
              "Couldn't reshape this text. Nothing was changed; try again."},
             {TransformError::invalidRequest(), "Write a short instruction first."},
             {TransformError::timedOut(),
              "Reshaping took too long. Nothing was changed; try again."},
         }) {
        EXPECT_EQ(r.error.errorDescription(), r.text);
        EXPECT_STREQ(r.error.what(), r.text);
    }
    EXPECT_EQ(TransformError::failed("a"), TransformError::failed("a"));
    EXPECT_NE(TransformError::failed("a"), TransformError::failed("b"));
    // Same message, different kind of availability: the errors must still differ.
    EXPECT_NE(TransformError::unavailable(TransformAvailability::needsTextEngine("m")),
              TransformError::unavailable(TransformAvailability::needsImageProvider("m")));
    EXPECT_NE(TransformError::noResult(), TransformError::timedOut());
}

TEST(TransformValues, AvailabilityResultAndImageEquality) {
    EXPECT_TRUE(TransformAvailability::ready().isReady());
    EXPECT_FALSE(TransformAvailability::needsTextEngine("x").isReady());
    EXPECT_FALSE(TransformAvailability::needsImageProvider("x").isReady());

    const GeneratedImage png{{1, 2, 3}, "image/png"};
    // Same bytes as the PNG, so the inequality below can come from the media type alone.
    const GeneratedImage jpeg{{1, 2, 3}, "image/jpeg"};
    EXPECT_NE(png, jpeg);
    EXPECT_EQ(png, (GeneratedImage{{1, 2, 3}, "image/png"}));

    EXPECT_EQ(TransformResult::image(png), TransformResult::image(png));
    EXPECT_NE(TransformResult::image(png), TransformResult::image(jpeg));
    // The text equals the image's media type, which shows that the kind of result is compared and
    // not just a string.
    EXPECT_NE(TransformResult::text("image/png"), TransformResult::image(png));
    EXPECT_EQ(*TransformResult::text("done").textValue(), "done");
    // Asking a text result for its image gives a null pointer, so callers must test it before use.
    EXPECT_EQ(TransformResult::text("done").imageValue(), nullptr);
}

} // namespace
} // namespace orlune
