#include "Core/Base/Uuid.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Styles/StyleCustomization.hpp"
#include "Core/Styles/StylePreset.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orlune {
namespace {

TEST(StylePreset, BuiltInsInOfferOrder) {
    const auto& builtIns = StylePreset::builtIns();
    ASSERT_EQ(builtIns.size(), 5u);
    std::vector<std::string> ids;
    for (const auto& p : builtIns) {
        ids.push_back(p.id());
        EXPECT_FALSE(p.id().starts_with(StylePreset::customIDPrefix));
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{"standard", "crisp", "friendly", "formal", "bullets"}));
    EXPECT_EQ(StylePreset::standard(), StylePreset("standard", "Standard", std::nullopt));
    EXPECT_EQ(StylePreset::crisp().instruction(),
              "Rewrite concisely. Remove redundancy. Keep the original meaning and key facts.");
    EXPECT_EQ(StylePreset::friendly().instruction(),
              "Rewrite in a warm, conversational tone while preserving meaning.");
    EXPECT_EQ(StylePreset::formal().instruction(),
              "Rewrite in a professional, polished tone. No slang. Preserve meaning.");
    EXPECT_EQ(StylePreset::bullets().name(), "Bullets");
    EXPECT_EQ(StylePreset::bullets().instruction(),
              "Convert into clear, parallel bullet points. Preserve all facts.");
    EXPECT_EQ(StylePreset::customIDPrefix, "custom.");
}

TEST(StylePreset, EqualityAndHash) {
    const std::hash<StylePreset> hash;
    const StylePreset a("x", "Name", "Do it.");
    EXPECT_EQ(a, StylePreset("x", "Name", "Do it."));
    EXPECT_EQ(hash(a), hash(StylePreset("x", "Name", "Do it.")));
    EXPECT_NE(a, StylePreset("x", "Other", "Do it."));
    EXPECT_NE(hash(a), hash(StylePreset("x", "Other", "Do it.")));
    // An empty instruction is still an instruction.
    EXPECT_NE(StylePreset("x", "N", std::nullopt), StylePreset("x", "N", ""));
    EXPECT_NE(hash(StylePreset("x", "N", std::nullopt)), hash(StylePreset("x", "N", "")));
}

TEST(StylePreset, Json) {
    EXPECT_EQ(toJson(StylePreset::standard()).dump(), R"({"id":"standard","name":"Standard"})");
    EXPECT_EQ(fromJson<StylePreset>(toJson(StylePreset::standard())), StylePreset::standard());
    EXPECT_EQ(toJson(StylePreset::crisp()).dump(),
              R"({"id":"crisp","name":"Crisp","instruction":"Rewrite concisely. Remove )"
              R"(redundancy. Keep the original meaning and key facts."})");
    EXPECT_EQ(decodeJsonText<StylePreset>(R"({"id":"a","name":"A","instruction":null,"x":1})"),
              StylePreset("a", "A", std::nullopt));
    for (const char* bad : {R"({"name":"A"})", R"({"id":"a"})", R"({"id":"a","name":3})",
                            R"({"id":"a","name":"A","instruction":5})", R"([])"}) {
        EXPECT_THROW(decodeJsonText<StylePreset>(bad), JsonDecodingError) << bad;
    }
}

class ResolvedStyles : public ::testing::Test {
protected:
    const StylePreset custom{std::string(StylePreset::customIDPrefix) + Uuid::random().uuidString(),
                             "Pirate", "Talk like a pirate."};

    static StylePreset withInstruction(StylePreset p, std::optional<std::string> instruction) {
        p.setInstruction(std::move(instruction));
        return p;
    }
};

TEST_F(ResolvedStyles, EmptyCustomizationReturnsBuiltIns) {
    EXPECT_EQ(StyleCustomization::empty().resolvedStyles(StylePreset::builtIns()),
              StylePreset::builtIns());
}

TEST_F(ResolvedStyles, OverridesAndCustomStyles) {
    struct Row {
        const char* name;
        StyleCustomization customization;
        std::vector<StylePreset> expected;
    };
    const auto& b = StylePreset::builtIns();
    const std::vector<Row> rows{
        {"clearCrisp",
         {{}, {{"crisp", ""}}},
         {b[0], withInstruction(b[1], std::nullopt), b[2], b[3], b[4]}},
        {"instructStandard",
         {{}, {{"standard", "Fix typos only."}}},
         {withInstruction(b[0], "Fix typos only."), b[1], b[2], b[3], b[4]}},
        {"blanksKeptAsIs",
         {{}, {{"formal", "  "}}},
         {b[0], b[1], b[2], withInstruction(b[3], "  "), b[4]}},
        {"customAppended", {{custom}, {}}, {b[0], b[1], b[2], b[3], b[4], custom}},
        {"customOverridden",
         {{custom}, {{custom.id(), "Arr."}}},
         {b[0], b[1], b[2], b[3], b[4], withInstruction(custom, "Arr.")}},
        {"unknownIdIgnored", {{}, {{"nope", "x"}}}, b},
        {"duplicatesKept",
         {{b[1]}, {{"crisp", "Short."}}},
         {b[0], withInstruction(b[1], "Short."), b[2], b[3], b[4],
          withInstruction(b[1], "Short.")}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.customization.resolvedStyles(b), r.expected) << r.name;
    }
}

TEST(StyleCustomizationJson, RoundTripAndStrictKeys) {
    EXPECT_EQ(toJson(StyleCustomization::empty()).dump(),
              R"({"customStyles":[],"instructionOverrides":{}})");
    EXPECT_EQ(decodeJsonText<StyleCustomization>(
                  R"({"customStyles":[],"instructionOverrides":{},"version":2})"),
              StyleCustomization::empty());

    const StyleCustomization c{{StylePreset("custom.1", "Mine", std::nullopt)},
                               {{"crisp", ""}, {"custom.1", "Be brief."}}};
    const auto text = encodeJsonText(c);
    EXPECT_EQ(text, R"({"customStyles":[{"id":"custom.1","name":"Mine"}],)"
                    R"("instructionOverrides":{"crisp":"","custom.1":"Be brief."}})");
    EXPECT_EQ(decodeJsonText<StyleCustomization>(text), c);

    for (const char* bad : {
             R"({"customStyles":[]})",
             R"({"instructionOverrides":{}})",
             R"({"customStyles":{},"instructionOverrides":{}})",
             R"({"customStyles":[],"instructionOverrides":{"crisp":null}})",
             R"({"customStyles":[{"name":"x"}],"instructionOverrides":{}})",
         }) {
        EXPECT_THROW(decodeJsonText<StyleCustomization>(bad), JsonDecodingError) << bad;
    }
}

} // namespace
} // namespace orlune
