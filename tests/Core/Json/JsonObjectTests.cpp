/*
 * Checks how a record travels to JSON text and back through JsonObjectWriter and JsonObjectReader.
 * A sample struct supplies toJson and fromJson, which encodeJsonText and decodeJsonText reach,
 * while its enumeration is translated through an EnumTable specialisation. The tests fix field
 * order, the handling of null and unknown keys, the refusal of malformed records, and the range
 * checks on plain integers.
 */
#include "Core/Json/JsonObject.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

enum class Colour { red, green };

} // namespace

// A template can be specialised only in a namespace that encloses it, so the unnamed namespace is
// closed here and reopened afterwards.
template <>
struct EnumTable<Colour> {
    static constexpr std::array cases{std::pair{Colour::red, std::string_view("red")},
                                      std::pair{Colour::green, std::string_view("green")}};
};

namespace {

struct Sample {
    Uuid id;
    std::string name;
    std::optional<std::string> note;
    Colour colour = Colour::red;
    bool pinned = false;

    bool operator==(const Sample&) const = default;

    // The order of the put calls is the order of the keys in the text, and an empty note writes no
    // key at all.
    Json toJson() const {
        return JsonObjectWriter()
            .put("id", id)
            .put("name", name)
            .put("note", note)
            .put("colour", colour)
            .put("pinned", pinned)
            .take();
    }
    static Sample fromJson(const Json& j) {
        // The braces below fill members in declaration order, so the reads must stay in the same
        // order as the fields.
        const JsonObjectReader r(j);
        return Sample{r.required<Uuid>("id"), r.required<std::string>("name"),
                      r.optional<std::string>("note"), r.required<Colour>("colour"),
                      r.required<bool>("pinned")};
    }
};

constexpr const char* kId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

TEST(JsonObject, WritesFieldOrderAndOmitsAbsentOptionals) {
    const Sample s{*Uuid::parse(kId), "a", std::nullopt, Colour::green, true};
    EXPECT_EQ(encodeJsonText(s),
              std::string(R"({"id":")") + kId + R"(","name":"a","colour":"green","pinned":true})");
    EXPECT_EQ(decodeJsonText<Sample>(encodeJsonText(s)), s);
}

TEST(JsonObject, NullReadsAsAbsentAndUnknownKeysAreIgnored) {
    const auto s = decodeJsonText<Sample>(std::string(R"({"id":")") + kId +
                                          R"(","name":"a","note":null,"colour":"red",)"
                                          R"("pinned":false,"extra":[1,2]})");
    EXPECT_EQ(s.note, std::nullopt);
}

TEST(JsonObject, StrictDecodingFailsTheRecord) {
    const std::string base = std::string(R"({"id":")") + kId + R"(","name":"a",)";
    const char* tails[] = {
        R"("colour":"red"})",                        // missing pinned
        R"("colour":"blue","pinned":true})",         // outside the enumeration
        R"("colour":"Red","pinned":true})",          // raw values are case-sensitive
        R"("colour":"red","pinned":1})",             // wrong kind
        R"("colour":"red","pinned":null})",          // null for a required key
        R"("colour":"red","pinned":true,"note":3})", // wrong kind for an optional
    };
    for (const char* tail : tails) {
        // Every tail completes base into one closed object, so the failure comes from the fields
        // and not from broken syntax.
        EXPECT_THROW(decodeJsonText<Sample>(base + tail), JsonDecodingError) << tail;
    }
    EXPECT_THROW(decodeJsonText<Sample>("[]"), JsonDecodingError);
    EXPECT_THROW(decodeJsonText<Sample>("{"), JsonDecodingError);
}

TEST(JsonCoding, IntegersAreRangeChecked) {
    // A zero fraction still counts as an integer, while 3.5 is refused and not cut down to 3.
    EXPECT_EQ(decodeJsonText<int>("3.0"), 3);
    EXPECT_THROW(decodeJsonText<int>("3.5"), JsonDecodingError);
    EXPECT_THROW(decodeJsonText<int>("4294967296"), JsonDecodingError);
    EXPECT_THROW(decodeJsonText<std::uint32_t>("-1"), JsonDecodingError);
    // The largest 64-bit unsigned value does not fit a signed 64-bit integer or a double exactly,
    // so it must stay unsigned throughout.
    EXPECT_EQ(decodeJsonText<std::uint64_t>("18446744073709551615"), UINT64_MAX);
}

} // namespace
} // namespace orlune
