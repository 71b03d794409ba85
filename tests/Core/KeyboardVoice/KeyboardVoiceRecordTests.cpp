/*
 * Pins the JSON form of the keyboard voice records and the small rules attached to them. Most
 * tests build a value, encode it, compare it with literal text and decode it again, so a renamed
 * key, a changed key order or a different treatment of empty optionals shows up here. Malformed
 * input has to end in JsonDecodingError. The later tests work on values in memory: raw strings,
 * validity limits, when a command counts as settled, and error wording. The tests share nothing
 * but the constant UUIDs, so they can run in any order.
 */
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/KeyboardVoice/KeyboardTransformRequest.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceCommand.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceSnapshot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

// These are dereferenced during static initialisation, before a test runs, so the literals must
// stay parseable. kA has digits only, while kB and kC contain letters and therefore also show the
// letter case of written UUIDs.
const Uuid kA = *Uuid::parse("11111111-2222-4333-8444-555555555555");
const Uuid kB = *Uuid::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
const Uuid kC = *Uuid::parse("01234567-89AB-4CDE-8F01-23456789ABCD");

using Command = KeyboardVoiceCommand;

// Keys come back in the order the Json holds them, so callers check order as well as names. The
// expected id, sessionID, action is not alphabetical, so a Json type that sorted its members would
// fail.
std::vector<std::string> keysOf(const Json& json) {
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

TEST(KeyboardVoiceRecords, RequestFixtures) {
    const KeyboardVoiceRequest plain{kA, kB, std::nullopt};
    // Comparing the whole text fixes key order and spacing too. An empty delivery leaves its key
    // out instead of writing null.
    EXPECT_EQ(encodeJsonText(plain),
              R"({"id":"11111111-2222-4333-8444-555555555555",)"
              R"("targetDocumentID":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"})");
    const KeyboardVoiceRequest pasteboard{kA, kB, KeyboardVoiceDelivery::pasteboard};
    EXPECT_EQ(toJson(pasteboard)["delivery"], "pasteboard");
    // Lower-case UUIDs and a null delivery read as the same request.
    EXPECT_EQ(decodeJsonText<KeyboardVoiceRequest>(
                  R"({"id":"11111111-2222-4333-8444-555555555555","targetDocumentID":)"
                  R"("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","delivery":null,"extra":1})"),
              plain);
    // Unknown keys such as extra above are skipped, but a missing targetDocumentID is an error and
    // gets no default.
    EXPECT_THROW(
        decodeJsonText<KeyboardVoiceRequest>(R"({"id":"11111111-2222-4333-8444-555555555555"})"),
        JsonDecodingError);
    // A missing or null delivery reads as nullopt, yet a string that names no case throws, so an
    // unknown value is not mistaken for an absent one.
    EXPECT_THROW(decodeJsonText<KeyboardVoiceRequest>(
                     R"({"id":"11111111-2222-4333-8444-555555555555","targetDocumentID":)"
                     R"("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","delivery":"email"})"),
                 JsonDecodingError);
}

// An action is an object with one key, the case name. An unnamed payload sits under "_0", a named
// one under its own name such as requestID, and a case without payload holds an empty object.
TEST(KeyboardVoiceRecords, CommandActionFixtures) {
    struct Row {
        const char* name;
        Command::Action action;
        const char* json;
    };
    // The nested TextTransform follows the same "_0" pattern, giving {"layout":{"_0":"bullets"}}
    // inside the outer "_0".
    const KeyboardTransformRequest transform{kC, kB, TextTransform::layout(TextLayout::bullets),
                                             "some text", KeyboardVoiceDelivery::pasteboard};
    const std::vector<Row> rows{
        {"start", Command::Start{{kC, kB, std::nullopt}},
         R"({"start":{"_0":{"id":"01234567-89AB-4CDE-8F01-23456789ABCD",)"
         R"("targetDocumentID":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"}}})"},
        {"transform", Command::Transform{transform},
         R"({"transform":{"_0":{"id":"01234567-89AB-4CDE-8F01-23456789ABCD",)"
         R"("targetDocumentID":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",)"
         R"("transform":{"layout":{"_0":"bullets"}},"source":"some text",)"
         R"("delivery":"pasteboard"}}})"},
        {"finish", Command::Finish{kC},
         R"({"finish":{"requestID":"01234567-89AB-4CDE-8F01-23456789ABCD"}})"},
        {"cancel", Command::Cancel{kC},
         R"({"cancel":{"requestID":"01234567-89AB-4CDE-8F01-23456789ABCD"}})"},
        {"endSession", Command::EndSession{}, R"({"endSession":{}})"},
    };
    for (const auto& row : rows) {
        const Command command{kA, kB, row.action};
        const Json json = toJson(command);
        EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "sessionID", "action"}))
            << row.name;
        // Only the action is compared as text, so the rows need not repeat the id and sessionID
        // that surround it.
        EXPECT_EQ(detail::dumpJson(json["action"]), row.json) << row.name;
        EXPECT_EQ(decodeJsonText<Command>(encodeJsonText(command)), command) << row.name;
    }
}

TEST(KeyboardVoiceRecords, ActionNeedsExactlyOneCaseKey) {
    // Only known case names count towards the one allowed key: endSession plus extra makes one, so
    // this decodes.
    EXPECT_TRUE(std::holds_alternative<Command::EndSession>(
        Command::actionFromJson(parseJsonText(R"({"endSession":{},"extra":1})"))));
    // Known keys here number zero, zero and two. The second text does have one key, but extra is
    // not a case name.
    for (const char* text : {R"({})", R"({"extra":{}})",
                             R"({"finish":{"requestID":"01234567-89AB-4CDE-8F01-23456789ABCD"},)"
                             R"("cancel":{"requestID":"01234567-89AB-4CDE-8F01-23456789ABCD"}})"}) {
        // EXPECT_THROW would not show the message, so the exception is caught by hand. ADD_FAILURE
        // covers the path where nothing is thrown, and the loop still goes on to the next text.
        try {
            Command::actionFromJson(parseJsonText(text));
            ADD_FAILURE() << text;
        } catch (const JsonDecodingError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
    // The key count is right here, so the failure comes from the payload, which lacks requestID.
    EXPECT_THROW(Command::actionFromJson(parseJsonText(R"({"finish":{}})")), JsonDecodingError);
}

TEST(KeyboardVoiceRecords, SnapshotFixtures) {
    KeyboardVoiceSnapshot snapshot;
    snapshot.sessionID = kA;
    // The fraction .25 is exact in binary, so the dates can be compared as text without rounding
    // noise.
    snapshot.heartbeatAt = Date::fromSecondsSinceReferenceDate(700000000.25);
    snapshot.expiresAt = Date::fromSecondsSinceReferenceDate(700000300.25);
    snapshot.phase = KeyboardVoicePhase::ready;
    snapshot.acceptingCommands = true;
    snapshot.processingDisclosure = "On this computer";
    EXPECT_EQ(encodeJsonText(snapshot),
              R"({"sessionID":"11111111-2222-4333-8444-555555555555","heartbeatAt":700000000.25,)"
              R"("expiresAt":700000300.25,"phase":"ready","acceptingCommands":true,)"
              R"("processingDisclosure":"On this computer"})");

    // The first encoding had six keys. The assignments below fill the six optional ones, which
    // gives the twelve counted further down.
    snapshot.phase = KeyboardVoicePhase::completed;
    snapshot.request = KeyboardVoiceRequest{kC, kB, std::nullopt};
    // Widened to double, 0.3f is about 0.3000000119, and those digits would appear in the text if
    // the level were written as a double.
    snapshot.audioLevel = 0.3f;
    snapshot.message = "note";
    snapshot.result = "text";
    snapshot.resultExpiresAt = snapshot.heartbeatAt.adding(120);
    snapshot.copiedImage = true;
    const Json json = toJson(snapshot);
    EXPECT_EQ(keysOf(json).size(), 12u);
    // A float level is written as its shortest form.
    EXPECT_EQ(detail::dumpJson(json["audioLevel"]), "0.3");
    EXPECT_EQ(decodeJsonText<KeyboardVoiceSnapshot>(encodeJsonText(snapshot)), snapshot);
    // Every required key is present and only the phase "paused" is unknown, so nothing else can
    // explain the throw.
    EXPECT_THROW(decodeJsonText<KeyboardVoiceSnapshot>(
                     R"({"sessionID":"11111111-2222-4333-8444-555555555555","heartbeatAt":1,)"
                     R"("expiresAt":2,"phase":"paused","acceptingCommands":true,)"
                     R"("processingDisclosure":"x"})"),
                 JsonDecodingError);
}

TEST(KeyboardVoiceRecords, RawStrings) {
    EXPECT_EQ(fromRaw<KeyboardVoicePhase>("transcribing"), KeyboardVoicePhase::transcribing);
    // Matching is case-sensitive, and an unknown string gives nullopt here instead of an
    // exception.
    EXPECT_EQ(fromRaw<KeyboardVoicePhase>("Ready"), std::nullopt);
    EXPECT_EQ(fromRaw<KeyboardVoiceDelivery>("pasteboard"), KeyboardVoiceDelivery::pasteboard);
    // ElementsAre checks count and order, so a phase that is added, removed or moved in allCases
    // needs the same change in the list below.
    std::vector<std::string_view> raws;
    for (const auto phase : allCases<KeyboardVoicePhase>()) {
        raws.push_back(rawValue(phase));
    }
    EXPECT_THAT(raws, testing::ElementsAre("ready", "recording", "transcribing", "polishing",
                                           "completed", "failed", "closed"));
}

TEST(KeyboardVoiceRecords, TransformRequestValidity) {
    // Fixes the ids and leaves delivery empty, so the rows differ only in transform and source.
    const auto request = [](TextTransform transform, std::string source) {
        return KeyboardTransformRequest{kA, kB, std::move(transform), std::move(source),
                                        std::nullopt};
    };
    // With ten digits and one more blank this makes 100001 characters, though only ten remain
    // after trimming. The row is invalid, which shows that the source limit applies to the
    // untrimmed text.
    const std::string blanks(99990, ' ');
    struct Row {
        const char* name;
        KeyboardTransformRequest request;
        bool valid;
    };
    // Both limits are inclusive: a prompt of 500 and a source of 100000 pass, and one more fails.
    // Text made only of white space fails in either place. The long strings are ASCII, so the rows
    // do not tell bytes from characters.
    const std::vector<Row> rows{
        {"plain", request(TextTransform::slackMessage(), "hello"), true},
        {"blankPrompt", request(TextTransform::custom("   "), "hello"), false},
        {"prompt500", request(TextTransform::custom(std::string(500, 'p')), "hello"), true},
        {"prompt501", request(TextTransform::custom(std::string(501, 'p')), "hello"), false},
        {"source100000", request(TextTransform::linkedInPost(), std::string(100000, 'x')), true},
        {"source100001TrimmedShorter",
         request(TextTransform::linkedInPost(), blanks + "0123456789" + " "), false},
        {"whitespaceSource", request(TextTransform::linkedInPost(), " \n\t "), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.request.isValid(), row.valid) << row.name;
    }
    // The transform and source are dropped, while id, target and delivery carry over.
    const auto voice = request(TextTransform::slackMessage(), "x").voiceRequest();
    EXPECT_EQ(voice, (KeyboardVoiceRequest{kA, kB, std::nullopt}));
}

// One snapshot is changed step by step, so each check depends on the assignments before it and the
// order must be kept.
TEST(KeyboardVoiceRecords, IsSettled) {
    KeyboardVoiceSnapshot snapshot;
    snapshot.sessionID = kA;
    snapshot.acceptingCommands = true;
    snapshot.request = KeyboardVoiceRequest{kC, kB, std::nullopt};
    snapshot.phase = KeyboardVoicePhase::recording;
    // The command's own id is kB and its session is kA. The request it refers to is kC, the one in
    // the snapshot.
    const Command finish{kB, kA, Command::Finish{kC}};
    EXPECT_FALSE(finish.isSettled(snapshot));
    for (const auto phase : {KeyboardVoicePhase::transcribing, KeyboardVoicePhase::polishing,
                             KeyboardVoicePhase::completed, KeyboardVoicePhase::failed}) {
        snapshot.phase = phase;
        EXPECT_TRUE(finish.isSettled(snapshot)) << rawValue(phase);
    }
    // The loop has left the phase at failed with request kC still present, and that is enough for
    // the start of kC to be settled.
    const Command start{kB, kA, Command::Start{{kC, kB, std::nullopt}}};
    EXPECT_TRUE(start.isSettled(snapshot));
    // A cancel waits for the request to leave the snapshot. Even the failed phase does not settle
    // it while kC is still there.
    const Command cancel{kB, kA, Command::Cancel{kC}};
    EXPECT_FALSE(cancel.isSettled(snapshot));
    snapshot.request.reset();
    EXPECT_TRUE(cancel.isSettled(snapshot));
    // Ending the session is judged by acceptingCommands: the request is already gone here, yet the
    // command stays unsettled until the flag drops.
    const Command end{kB, kA, Command::EndSession{}};
    EXPECT_FALSE(end.isSettled(snapshot));
    snapshot.acceptingCommands = false;
    EXPECT_TRUE(end.isSettled(snapshot));
    // Another session settles nothing.
    EXPECT_FALSE((Command{kB, kC, Command::EndSession{}}).isSettled(snapshot));
}

TEST(KeyboardVoiceRecords, ErrorTexts) {
    using K = KeyboardVoiceError::Kind;
    // Copies the text into a string because the error is a temporary that ends with this
    // expression.
    const auto text = [](K kind) { return std::string(KeyboardVoiceError(kind).description()); };
    // These pairs of kinds share one wording, so each pair is compared with itself and the literal
    // text is checked at most once.
    EXPECT_EQ(text(K::unsupportedVersion), text(K::corruptData));
    EXPECT_EQ(text(K::staleSession), text(K::unavailable));
    EXPECT_EQ(text(K::duplicateRequest), text(K::duplicateCommand));
    EXPECT_EQ(text(K::appGroupUnavailable),
              "Shared keyboard access is unavailable. Open Orlune Vesk to set it up.");
    EXPECT_EQ(text(K::storageUnavailable),
              "Couldn't access the shared voice session. Open Orlune Vesk and try again.");
    EXPECT_EQ(text(K::unavailable), "The voice session ended. Open Orlune Vesk to start another.");
    EXPECT_EQ(text(K::sessionCapacityReached), "Open Orlune Vesk to start a new voice session.");
    EXPECT_EQ(KeyboardVoiceError::wrongRequest().errorDescription(),
              "That take is no longer active.");
    EXPECT_EQ(KeyboardVoiceError::invalidValue().caseName(), "invalidValue");
}

} // namespace
} // namespace orlune
