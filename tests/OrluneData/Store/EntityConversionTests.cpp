#include "OrluneData/Store/CustomWordEntity.hpp"
#include "OrluneData/Store/DictationEntity.hpp"
#include "OrluneData/Store/FolderEntity.hpp"
#include "OrluneData/Store/NoteEntity.hpp"
#include "OrluneData/Store/SnippetEntity.hpp"
#include "tests/OrluneData/Store/StoreTestSupport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orlune {
namespace {

using namespace storetest;

struct EngineCase {
    std::string stored;
    TranscriptionEngine expected;
};

class EngineRawValueTests : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EngineRawValueTests, ReadsBackOrFallsBack) {
    DictationEntity entity;
    entity.engineRawValue = GetParam().stored;
    EXPECT_EQ(entity.dictation().engine, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineRawValueTests,
    ::testing::Values(EngineCase{"appleSpeechAnalyzer", TranscriptionEngine::appleSpeechAnalyzer},
                      EngineCase{"nemotron", TranscriptionEngine::nemotron},
                      EngineCase{"parakeet", TranscriptionEngine::parakeet},
                      EngineCase{"moonshine", TranscriptionEngine::moonshine},
                      EngineCase{"whisperKit", TranscriptionEngine::whisperKit},
                      EngineCase{"fake", TranscriptionEngine::fake},
                      EngineCase{"onlineAPI", TranscriptionEngine::onlineAPI},
                      EngineCase{"WhisperKit", TranscriptionEngine::appleSpeechAnalyzer},
                      EngineCase{"", TranscriptionEngine::appleSpeechAnalyzer},
                      EngineCase{"deepSpeech", TranscriptionEngine::appleSpeechAnalyzer}));

TEST(EntityConversionTests, EveryEngineIsStoredByItsRawText) {
    for (const TranscriptionEngine engine : allCases<TranscriptionEngine>()) {
        Dictation d = fullDictation();
        d.engine = engine;
        const DictationEntity entity(d);
        EXPECT_EQ(entity.engineRawValue, rawValue(engine));
        EXPECT_EQ(entity.dictation(), d);
    }
}

TEST(EntityConversionTests, RewriteDecisionReadsOnlyItsTwoTexts) {
    const std::pair<std::optional<std::string>, std::optional<RewriteDecision>> cases[] = {
        {"accepted", RewriteDecision::accepted},
        {"reverted", RewriteDecision::reverted},
        {"Reverted", std::nullopt},
        {"", std::nullopt},
        {"maybe", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [stored, expected] : cases) {
        DictationEntity entity;
        entity.rewriteDecisionRawValue = stored;
        EXPECT_EQ(entity.dictation().rewriteDecision, expected) << stored.value_or("(absent)");
    }
}

TEST(EntityConversionTests, ScopeIsTeamOnlyForTheExactText) {
    const std::pair<std::string, Scope> cases[] = {
        {"team", Scope::team}, {"Team", Scope::personal},     {"personal", Scope::personal},
        {"", Scope::personal}, {"everyone", Scope::personal},
    };
    for (const auto& [stored, expected] : cases) {
        SnippetEntity snippetEntity;
        snippetEntity.scopeRawValue = stored;
        EXPECT_EQ(snippetEntity.snippet().scope, expected) << stored;
        CustomWordEntity wordEntity;
        wordEntity.scopeRawValue = stored;
        EXPECT_EQ(wordEntity.customWord().scope, expected) << stored;
    }
}

TEST(EntityConversionTests, DurationSplitsIntoSecondsAndAttosecondsAndReadsBackExactly) {
    struct Case {
        Duration duration;
        std::int64_t seconds;
        std::int64_t attoseconds;
    };
    const Case cases[] = {
        {Duration::fromComponents(12, 250'000'000'000'000'000), 12, 250'000'000'000'000'000},
        {Duration::fromAttoseconds(-1'500'000'000'000'000'000), -1, -500'000'000'000'000'000},
        {Duration::fromAttoseconds(1), 0, 1},
        {Duration(), 0, 0},
        {Duration::fromComponents(9'000'000'000, 999'999'999'999'999'999), 9'000'000'000,
         999'999'999'999'999'999},
    };
    for (const auto& c : cases) {
        Dictation d = fullDictation();
        d.duration = c.duration;
        const DictationEntity entity(d);
        EXPECT_EQ(entity.durationSeconds, c.seconds);
        EXPECT_EQ(entity.durationAttoseconds, c.attoseconds);
        EXPECT_EQ(entity.dictation().duration, c.duration);
    }
}

TEST(EntityConversionTests, AudioIsAFileNameAndSecondsAndNeedsBothHalves) {
    Dictation d = fullDictation();
    d.audio = RecordedAudio{"A.m4a", Duration::milliseconds(1500)};
    const DictationEntity entity(d);
    EXPECT_EQ(entity.audioFilename, "A.m4a");
    EXPECT_EQ(entity.audioDurationSeconds, 1.5);
    EXPECT_EQ(entity.dictation().audio, d.audio);

    DictationEntity nameOnly = entity;
    nameOnly.audioDurationSeconds.reset();
    EXPECT_EQ(nameOnly.dictation().audio, std::nullopt);
    DictationEntity secondsOnly = entity;
    secondsOnly.audioFilename.reset();
    EXPECT_EQ(secondsOnly.dictation().audio, std::nullopt);

    NoteEntity noteEntity(fullNote());
    noteEntity.audioFilename.reset();
    EXPECT_EQ(noteEntity.note().audio, std::nullopt);
}

TEST(EntityConversionTests, UpdatingWithoutAudioClearsBothHalves) {
    DictationEntity entity(fullDictation());
    Dictation without = fullDictation();
    without.audio.reset();
    entity.update(without);
    EXPECT_EQ(entity.audioFilename, std::nullopt);
    EXPECT_EQ(entity.audioDurationSeconds, std::nullopt);

    NoteEntity noteEntity(fullNote());
    Note plain = fullNote();
    plain.audio.reset();
    noteEntity.update(plain);
    EXPECT_EQ(noteEntity.audioFilename, std::nullopt);
    EXPECT_EQ(noteEntity.audioDurationSeconds, std::nullopt);
}

TEST(EntityConversionTests, AStoredShortcutComesBackNormalised) {
    SnippetEntity entity;
    entity.shortcut = "SIG";
    EXPECT_EQ(entity.snippet().shortcut(), "/sig");
    entity.shortcut = "//Sig ";
    EXPECT_EQ(entity.snippet().shortcut(), "/sig");

    // The record's shortcut is stored as the record holds it.
    const Snippet verbatim = Snippet::fromJson(Json::parse(
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","shortcut":"Sig","expansion":"x",)"
        R"("scope":"team","createdAt":1.0})"));
    EXPECT_EQ(SnippetEntity(verbatim).shortcut, "Sig");
}

TEST(EntityConversionTests, EveryRecordRoundTrips) {
    const Dictation d = fullDictation();
    EXPECT_EQ(DictationEntity(d).dictation(), d);
    const Note n = fullNote();
    EXPECT_EQ(NoteEntity(n).note(), n);
    CustomWord w = word("Kubernetes");
    w.soundsLike = "cooper netties";
    w.scope = Scope::team;
    EXPECT_EQ(CustomWordEntity(w).customWord(), w);
    const Snippet s = snippet("/sig", "Best regards");
    EXPECT_EQ(SnippetEntity(s).snippet(), s);
    const Folder f = folder(-4, at(77.25), "Work");
    EXPECT_EQ(FolderEntity(f).folder(), f);
}

TEST(EntityConversionTests, AFreshEntityHoldsTheSchemaDefaults) {
    const Dictation d = DictationEntity().dictation();
    EXPECT_EQ(d.createdAt, Date::fromSecondsSince1970(0));
    EXPECT_EQ(d.localeIdentifier, "en-US");
    EXPECT_EQ(d.engine, TranscriptionEngine::appleSpeechAnalyzer);
    EXPECT_EQ(d.duration, Duration());
    EXPECT_FALSE(d.pinned);
    EXPECT_EQ(SnippetEntity().scopeRawValue, "personal");
    EXPECT_EQ(CustomWordEntity().scopeRawValue, "personal");
    EXPECT_EQ(NoteEntity().updatedAt, Date::fromSecondsSince1970(0));
}

} // namespace
} // namespace orlune
