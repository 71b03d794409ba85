/*
 * Pins down how readJsonCase picks a case out of a JSON object: it returns the position of the one
 * key found in a fixed list of names, together with a reader over that key's value. Rows of text
 * are parsed first, then read, and are checked for either the index and payload or a
 * JsonDecodingError.
 */
#include "Core/Json/JsonCase.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Json/JsonParsing.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace orlune {
namespace {

// Expected indices are positions in this array, so "third" reads as 2 and reordering the names
// breaks the rows below.
constexpr std::array<std::string_view, 3> kNames{"first", "second", "third"};

TEST(JsonCase, ReadsTheOneNamedCaseAndItsPayload) {
    struct Row {
        const char* text;
        std::size_t index;
    };
    for (const Row& row : {
             Row{R"({"first":{"n":1}})", 0}, Row{R"({"third":{"n":1}})", 2},
             Row{R"({"other":0,"second":{"n":1}})", 1}, // keys outside the names are ignored
         }) {
        const Json json = parseJsonText(row.text);
        const JsonCase read = readJsonCase(json, kNames);
        EXPECT_EQ(read.index, row.index) << row.text;
        EXPECT_EQ(read.payload.required<int>("n"), 1) << row.text;
    }
}

TEST(JsonCase, RefusesAnythingButExactlyOneCaseOverAnObject) {
    struct Row {
        const char* text;
        const char* error; // empty: only that it throws
    };
    // Only listed names count towards the one expected, so {"other":{}} fails with the same
    // message as an empty object.
    for (const Row& row : {
             Row{R"({})", "Invalid number of keys found, expected one."},
             Row{R"({"other":{}})", "Invalid number of keys found, expected one."},
             Row{R"({"first":{},"second":{}})", "Invalid number of keys found, expected one."},
             Row{R"({"second":1})", "second: expected an object"},
             Row{R"({"second":null})", "second: expected an object"},
             Row{R"(["first"])", ""},
         }) {
        const Json json = parseJsonText(row.text);
        try {
            readJsonCase(json, kNames);
            ADD_FAILURE() << row.text;
        } catch (const JsonDecodingError& e) {
            if (*row.error != '\0') {
                EXPECT_STREQ(e.what(), row.error) << row.text;
            }
        }
    }
}

} // namespace
} // namespace orlune
