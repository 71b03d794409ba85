/*
 * Holds parseJsonText to the reading of the JSON library itself, then probes its limits and the
 * encoder's. Fixed texts and randomly built documents go through both parsers and must agree in
 * value and member order. Other tests cover refused input, very wide and very deep documents, and
 * strings that are not valid UTF-8 when encoded.
 */
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonParsing.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Counts = std::map<std::string, int>;

// The library's own reading, which the indexed parser must match value for value and in order.
void expectLibraryReading(const std::string& text) {
    const Json ours = parseJsonText(text);
    const Json library = Json::parse(text);
    EXPECT_EQ(ours, library) << text;
    // Equality alone treats numbers such as 1 and 1.0 as the same, so the written forms are
    // compared as well.
    EXPECT_EQ(ours.dump(), library.dump()) << text;
}

TEST(JsonParsing, ReadsTextAsTheLibraryDoesInOrder) {
    for (const char* text : {
             R"({"b":1,"a":2,"c":3})",
             R"({"a":1,"b":2,"a":3})", // a repeated key keeps its first place, its last value
             R"({"a":{"x":1},"b":0,"a":[2,{"y":null}]})",
             R"([{"k":1,"k":2},{"k":3},[],{}])",
             R"({"o":{"b":1,"a":{"d":[1,{"z":0,"y":1}],"c":null}},"e":"\u00e9\ud83d\ude00"})",
             R"("text")",
             "12",
             "-3",
             "1.5e3",
             "true",
             "null",
             "18446744073709551615",
             "-9223372036854775808",
             " \t\r\n[ 1 , 2 ]\n",
         }) {
        expectLibraryReading(text);
    }
}

// Random documents with few distinct keys, so that repeats and nesting mix, in objects both
// smaller and larger than the parser's indexing threshold.
std::string randomDocument(std::mt19937& random, int depth) {
    // Beyond depth 3 only the scalar kinds 0 to 2 can be drawn, which ends the recursion:
    // containers occur at depths 0 to 3.
    const int kind = static_cast<int>(random() % (depth > 3 ? 3 : 6));
    switch (kind) {
    case 0:
        return std::to_string(static_cast<int>(random() % 2000) - 1000);
    case 1:
        return random() % 2 == 0 ? "null" : "\"v" + std::to_string(random() % 7) + "\"";
    case 2:
        return random() % 2 == 0 ? "true" : "1.25";
    case 3: {
        std::string out = "[";
        const auto n = random() % 5;
        for (unsigned i = 0; i < n; ++i) {
            out += (i ? "," : "") + randomDocument(random, depth + 1);
        }
        return out + "]";
    }
    default: {
        std::string out = "{";
        // The outermost object gets up to 47 members and nested ones up to 7, which gives both
        // large and small objects.
        const auto n = random() % (depth == 0 ? 48 : 8);
        // Keys come from 4 to 27 consecutive characters starting at 'a'. With 4 keys and 40
        // members, most members repeat an earlier key.
        const auto keys = 4 + random() % 24;
        for (unsigned i = 0; i < n; ++i) {
            out += (i ? ",\"" : "\"") + std::string(1, static_cast<char>('a' + random() % keys)) +
                   "\":" + randomDocument(random, depth + 1);
        }
        return out + "}";
    }
    }
}

TEST(JsonParsing, MatchesTheLibraryOnRandomDocuments) {
    // The fixed seed lets a failing document turn up again when the same build is rerun.
    std::mt19937 random(20240611);
    for (int i = 0; i < 500; ++i) {
        expectLibraryReading(randomDocument(random, 0));
    }
}

TEST(JsonParsing, RefusesWhatIsNotJSON) {
    // Besides broken syntax, the rows cover a number too large for a double, bytes that are not
    // UTF-8, a raw line break inside a string and trailing text. All must give the same message.
    for (const char* text : {"", "{", "[1,]", R"({"a" 1})", "nul", "{} x", "/* c */ 1", "1e400",
                             "\"\xff\"", "\"\xc3\"", "\"a\nb\"", "'a'", "[1]]"}) {
        try {
            (void)parseJsonText(text);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const JsonDecodingError& e) {
            EXPECT_STREQ(e.what(), "The data isn’t valid JSON.") << text;
        }
    }
}

TEST(JsonParsing, ManyKeysAndDeepNestingAreSafe) {
    // One object of 60,000 keys: every key, in order.
    std::string text = "{";
    // The longest member, a comma followed by "k59999":59999, takes 15 characters and a
    // terminator, so it fits.
    char member[32];
    for (int i = 0; i < 60'000; ++i) {
        std::snprintf(member, sizeof member, "%s\"k%05d\":%d", i == 0 ? "" : ",", i, i);
        text += member;
    }
    text += "}";
    const auto many = decodeJsonText<Counts>(text);
    ASSERT_EQ(many.size(), 60'000u);
    EXPECT_EQ(many.at("k59999"), 59999);
    const Json parsed = parseJsonText(text);
    EXPECT_EQ(parsed.begin().key(), "k00000");
    EXPECT_EQ((--parsed.end()).key(), "k59999");

    // Nesting far deeper than any stack: parsed, refused as a record, released, no crash.
    const std::size_t depth = 200'000;
    // The brackets balance, so this is valid JSON and the parse must succeed. Decoding then fails
    // because Counts needs an object at the root.
    const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_NO_THROW((void)parseJsonText(arrays));
    EXPECT_THROW((void)decodeJsonText<Counts>(arrays), JsonDecodingError);
    std::string objects;
    for (std::size_t i = 0; i < depth / 2; ++i) {
        objects += "{\"a\":";
    }
    objects += "1" + std::string(depth / 2, '}');
    // Here the root is an object as Counts requires, but the value of "a" is another object where
    // an int is needed.
    EXPECT_THROW((void)decodeJsonText<Counts>(objects), JsonDecodingError);
}

TEST(JsonEncoding, TextThatIsNotUTF8IsTheProjectsError) {
    // In order: a byte that never occurs in UTF-8, a sequence cut short, an overlong form, an
    // encoded surrogate, and a value above U+10FFFF.
    for (const std::string bad :
         {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
        EXPECT_THROW((void)encodeJsonText(bad), JsonEncodingError);
        // The bad text is tried as a key here and as a list element below, since each is written
        // by a different route from a lone string.
        EXPECT_THROW((void)encodeJsonText(Counts{{bad, 1}}), JsonEncodingError);
        EXPECT_THROW((void)encodeJsonText(std::vector<std::string>{"ok", bad}), JsonEncodingError);
    }
    EXPECT_EQ(encodeJsonText(std::string("caf\xc3\xa9 \xf0\x9f\x98\x80")),
              "\"caf\xc3\xa9 \xf0\x9f\x98\x80\"");
    // A dictionary writes its keys in its own (sorted) order, once each.
    EXPECT_EQ(encodeJsonText(Counts{{"b", 2}, {"a", 1}}), R"({"a":1,"b":2})");
}

} // namespace
} // namespace orlune
