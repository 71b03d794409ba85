#include "Core/Engines/ByteCountText.hpp"
#include "Core/Engines/ReTranscribeResult.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Json/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

namespace orlune {
namespace {

using K = SpeechEngineKind;

struct LocaleCase {
    const char* locale;
    bool nemotron, parakeet, moonshine, system, online;
};

class EngineLocales : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(EngineLocales, Supports) {
    const auto& c = GetParam();
    EXPECT_EQ(supports(K::nemotron, c.locale), c.nemotron);
    EXPECT_EQ(supports(K::parakeet, c.locale), c.parakeet);
    EXPECT_EQ(supports(K::moonshine, c.locale), c.moonshine);
    EXPECT_EQ(supports(K::appleSpeechAnalyzer, c.locale), c.system);
    EXPECT_EQ(supports(K::online, c.locale), c.online);
}

INSTANTIATE_TEST_SUITE_P(Table, EngineLocales,
                         ::testing::Values(LocaleCase{"en-US", true, true, true, true, true},
                                           LocaleCase{"en", true, true, true, true, true},
                                           LocaleCase{"en_GB", true, true, true, true, true},
                                           LocaleCase{"EN", true, true, true, true, true},
                                           LocaleCase{"EN-us", true, true, true, true, true},
                                           LocaleCase{"de-DE", false, false, false, true, true},
                                           LocaleCase{"fr-FR", false, false, false, true, true},
                                           LocaleCase{"", false, false, false, true, true},
                                           // A region alone has no language code.
                                           LocaleCase{"_US", false, false, false, true, true}));

TEST(SpeechEngineKind, RawValuesNeverChange) {
    EXPECT_EQ(allCases<K>(), (std::array{K::nemotron, K::parakeet, K::moonshine,
                                         K::appleSpeechAnalyzer, K::online}));
    EXPECT_EQ(rawValue(K::appleSpeechAnalyzer), "appleSpeechAnalyzer");
    EXPECT_EQ(fromRaw<K>("online"), K::online);
    EXPECT_EQ(fromRaw<K>("whisperKit"), std::nullopt);
    EXPECT_EQ(toJson(K::moonshine).dump(), "\"moonshine\"");
}

TEST(SpeechEngineKind, DisplayTextsSizesAndEngines) {
    EXPECT_EQ(displayName(K::nemotron), "Nemotron Streaming (NVIDIA)");
    EXPECT_EQ(displayName(K::parakeet), "Parakeet Unified (NVIDIA)");
    EXPECT_EQ(displayName(K::moonshine), "Moonshine v2 Medium");
    EXPECT_EQ(displayName(K::appleSpeechAnalyzer), "System speech engine (PocketSphinx)");
    EXPECT_EQ(displayName(K::online), "Online transcription");

    EXPECT_EQ(downloadBytes(K::moonshine), 269'141'623);
    EXPECT_EQ(downloadBytes(K::online), std::nullopt);
    EXPECT_EQ(downloadSizeText(K::nemotron), "800 MB");
    EXPECT_EQ(downloadSizeText(K::parakeet), "850 MB");
    EXPECT_EQ(downloadSizeText(K::moonshine), "269.1 MB");
    EXPECT_EQ(downloadSizeText(K::appleSpeechAnalyzer), std::nullopt);

    EXPECT_EQ(subtitle(K::nemotron), "Best live English \u00B7 cache-aware \u00B7 800 MB");
    EXPECT_EQ(subtitle(K::parakeet), "Lowest-latency English \u00B7 high accuracy \u00B7 850 MB");
    EXPECT_EQ(subtitle(K::moonshine), "English \u00B7 Offline \u00B7 269.1 MB");
    EXPECT_EQ(subtitle(K::appleSpeechAnalyzer), "On-device \u00B7 US English \u00B7 no download");
    EXPECT_EQ(subtitle(K::online), "Records first, then sends audio to your selected API");

    EXPECT_EQ(transcriptionEngine(K::online), TranscriptionEngine::onlineAPI);
    EXPECT_EQ(transcriptionEngine(K::appleSpeechAnalyzer),
              TranscriptionEngine::appleSpeechAnalyzer);
    EXPECT_EQ(transcriptionEngine(K::parakeet), TranscriptionEngine::parakeet);
}

struct BytesCase {
    std::int64_t bytes;
    const char* text;
};

class ByteCount : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ByteCount, FileStyleInDecimalUnits) {
    EXPECT_EQ(byteCountFileText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ByteCount,
    ::testing::Values(BytesCase{0, "Zero KB"}, BytesCase{1, "1 byte"}, BytesCase{999, "999 bytes"},
                      BytesCase{1000, "1 KB"}, BytesCase{12'499, "12 KB"},
                      BytesCase{999'999, "1 MB"}, BytesCase{1'250'000, "1.2 MB"},
                      BytesCase{269'141'623, "269.1 MB"}, BytesCase{999'960'000, "1 GB"},
                      BytesCase{1'234'567'890, "1.23 GB"}, BytesCase{2'000'000'000'000, "2 TB"},
                      BytesCase{-2'500, "-2 KB"}));

// The texts never take the user's decimal comma.
TEST(ByteCount, IgnoresAGermanLocale) {
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    const bool haveGerman = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(byteCountFileText(269'141'623), "269.1 MB");
    EXPECT_EQ(byteCountFileText(1'234'567'890), "1.23 GB");
    EXPECT_EQ(subtitle(K::moonshine), "English \u00B7 Offline \u00B7 269.1 MB");
    std::locale::global(previous);
    std::setlocale(LC_ALL, previousC.c_str());
    if (!haveGerman) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed; checked with a decimal-comma C++ locale";
    }
}

TEST(ReTranscribeResult, DisplayTextFallsBackToRawText) {
    ReTranscribeResult r{Uuid::random(), "Moonshine v2 Medium", "Standard", "raw words", ""};
    EXPECT_EQ(r.displayText(), "raw words");
    r.cleanedText = "Raw words.";
    EXPECT_EQ(r.displayText(), "Raw words.");
}

} // namespace
} // namespace orlune
