#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Records/Dictation.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

Uuid uuid(const char* text) {
    return Uuid::parse(text).value();
}

Dictation makeDictation() {
    return Dictation{
        .id = uuid("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
        .createdAt = Date::fromSecondsSinceReferenceDate(787654321.25),
        .rawText = "hello world",
        .cleanedText = std::nullopt,
        .duration = Duration::seconds(5),
        .localeIdentifier = "en-US",
        .engine = TranscriptionEngine::moonshine,
    };
}

TEST(DictationText, FollowsTheRewriteDecision) {
    auto d = makeDictation();
    d.cleanedText = "Hello, world.";
    EXPECT_EQ(d.text(), "Hello, world.");
    EXPECT_TRUE(d.rewriteChanged());
    d.rewriteDecision = RewriteDecision::reverted;
    EXPECT_EQ(d.text(), "hello world");
    d.rewriteDecision = RewriteDecision::accepted;
    EXPECT_EQ(d.text(), "Hello, world.");
    d.cleanedText.reset();
    EXPECT_EQ(d.text(), "hello world");
    EXPECT_FALSE(d.rewriteChanged());
}

TEST(DictationText, EmptyCleanedTextIsShownAndCountsNoWords) {
    auto d = makeDictation();
    d.cleanedText = "";
    EXPECT_EQ(d.text(), "");
    EXPECT_EQ(d.wordCount(), 0);
    EXPECT_EQ(d.speechStatsText(), "0 words");
}

TEST(DictationText, RewriteChangedComparesCanonicalForms) {
    auto d = makeDictation();
    d.rawText = "caf\u00E9";
    d.cleanedText = "cafe\u0301"; // the same text, decomposed
    EXPECT_FALSE(d.rewriteChanged());
    d.cleanedText = d.rawText;
    EXPECT_FALSE(d.rewriteChanged());
    d.cleanedText = "Caf\u00E9";
    EXPECT_TRUE(d.rewriteChanged());
}

struct StatsCase {
    const char* text;
    Duration duration;
    std::int64_t words;
    std::int64_t wpm;
    const char* stats;
};

class DictationStats : public ::testing::TestWithParam<StatsCase> {};

TEST_P(DictationStats, CountsWordsAndRate) {
    const auto& c = GetParam();
    auto d = makeDictation();
    d.rawText = c.text;
    d.duration = c.duration;
    EXPECT_EQ(d.wordCount(), c.words);
    EXPECT_EQ(d.wordsPerMinute(), c.wpm);
    EXPECT_EQ(d.speechStatsText(), c.stats);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DictationStats,
    ::testing::Values(StatsCase{"one", Duration::seconds(1), 1, 60, "1 word \u00B7 60 wpm"},
                      StatsCase{"a b c", Duration(), 3, 0, "3 words"},
                      StatsCase{"one two three four five six seven eight nine ten",
                                Duration::seconds(5), 10, 120, "10 words \u00B7 120 wpm"},
                      StatsCase{"  spaced\n\nout\r\nby\tbreaks\u2028here  ", Duration::seconds(60),
                                5, 5, "5 words \u00B7 5 wpm"},
                      StatsCase{" \n\t ", Duration::seconds(3), 0, 0, "0 words"}));

Dictation fullDictation() {
    auto d = makeDictation();
    d.cleanedText = "Hello, world.";
    // A non-zero upper half: 60 s is 3 * 2^64 + ... attoseconds.
    d.duration = Duration::seconds(60) + Duration::fromAttoseconds(7);
    d.audio = RecordedAudio{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F.m4a", Duration::seconds(61)};
    d.rewriteDecision = RewriteDecision::accepted;
    d.title = "Greeting";
    d.folderID = uuid("00000000-0000-4000-8000-000000000001");
    d.pinned = true;
    return d;
}

TEST(DictationJson, RoundTripsWithEveryField) {
    const auto d = fullDictation();
    const auto json = toJson(d);
    EXPECT_EQ(json["duration"], Json::parse("[3, 4659767778871345159]"));
    EXPECT_EQ(json["engine"], "moonshine");
    EXPECT_EQ(json["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(fromJson<Dictation>(json), d);
    EXPECT_EQ(decodeJsonText<Dictation>(json.dump()), d);
}

TEST(DictationJson, AbsentOptionalsAreLeftOutAndReadBackAbsent) {
    const auto d = makeDictation();
    const auto json = toJson(d);
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "createdAt", "rawText", "duration",
                                              "localeIdentifier", "engine", "pinned"}));
    EXPECT_EQ(fromJson<Dictation>(json), d);
}

TEST(DictationJson, NullOptionalsReadAsAbsent) {
    auto json = toJson(makeDictation());
    for (const char* key : {"cleanedText", "audio", "rewriteDecision", "title", "folderID"}) {
        json[key] = nullptr;
    }
    EXPECT_EQ(fromJson<Dictation>(json), makeDictation());
}

TEST(DictationJson, StrictDecodingFailures) {
    const auto good = toJson(fullDictation());
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> breakers = {
        {"missing pinned", [](Json& j) { j.erase("pinned"); }},
        {"missing id", [](Json& j) { j.erase("id"); }},
        {"missing duration", [](Json& j) { j.erase("duration"); }},
        {"engine with capital M", [](Json& j) { j["engine"] = "Moonshine"; }},
        {"unknown rewrite decision", [](Json& j) { j["rewriteDecision"] = "kept"; }},
        {"pinned as a number", [](Json& j) { j["pinned"] = 1; }},
        {"audio without duration", [](Json& j) { j["audio"].erase("duration"); }},
        {"audio without filename", [](Json& j) { j["audio"].erase("filename"); }},
        {"lower-half only duration", [](Json& j) { j["duration"] = Json::array({5}); }},
    };
    for (const auto& [name, breakIt] : breakers) {
        auto json = good;
        breakIt(json);
        EXPECT_THROW(fromJson<Dictation>(json), JsonDecodingError) << name;
    }
}

TEST(DictationJson, UnknownKeysAreIgnored) {
    auto json = toJson(fullDictation());
    json["somethingElse"] = Json::array({1, 2});
    EXPECT_EQ(fromJson<Dictation>(json), fullDictation());
}

TEST(DictationLibraryItem, ReportsTheDisplayTextAndCreationAsUpdate) {
    auto d = fullDictation();
    d.title = "   ";
    const auto item = d.libraryItem();
    EXPECT_EQ(item.kind, LibraryItemKind::dictation);
    EXPECT_EQ(item.title, std::optional<std::string>("   "));
    EXPECT_EQ(item.text, "Hello, world.");
    EXPECT_EQ(item.folderID, d.folderID);
    EXPECT_TRUE(item.pinned);
    d.title = "Renamed";
    EXPECT_EQ(d.libraryItem().updatedAt, d.createdAt);
}

TEST(DictationEquality, OptionalsAndHashing) {
    auto a = fullDictation();
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Dictation>{}(a), std::hash<Dictation>{}(b));
    b.title.reset();
    EXPECT_NE(a, b);
    b = a;
    b.duration = b.duration + Duration::fromAttoseconds(1);
    EXPECT_NE(a, b);
}

TEST(RecordedAudio, SecondsConversions) {
    const auto audio = RecordedAudio::fromSeconds("x.m4a", 2.5);
    EXPECT_EQ(audio.duration, Duration::milliseconds(2500));
    EXPECT_DOUBLE_EQ(audio.durationSeconds(), 2.5);
    EXPECT_EQ(toJson(audio).dump(), R"({"filename":"x.m4a","duration":[0,2500000000000000000]})");
    EXPECT_EQ(fromJson<RecordedAudio>(toJson(audio)), audio);
}

TEST(RecordingEnumerations, RawValuesAreExact) {
    EXPECT_EQ(allCases<TranscriptionEngine>().size(), 7u);
    EXPECT_EQ(rawValue(TranscriptionEngine::onlineAPI), "onlineAPI");
    EXPECT_EQ(fromRaw<TranscriptionEngine>("whisperKit"), TranscriptionEngine::whisperKit);
    EXPECT_EQ(fromRaw<TranscriptionEngine>("Moonshine"), std::nullopt);
    EXPECT_EQ(fromRaw<RewriteDecision>("reverted"), RewriteDecision::reverted);
    EXPECT_EQ(fromRaw<RewriteDecision>("Accepted"), std::nullopt);
}

} // namespace
} // namespace orlune
