#include "Core/Async/RunBlocking.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Engines/OfflineAudioTranscriberFactory.hpp"
#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

constexpr std::uint64_t kGiBForTests = 1ULL << 30;

// A file transcriber that records how it was built.
class Built final : public AudioTranscribing {
public:
    Built(SpeechEngineKind builtKind, bool builtSupported)
        : kind(builtKind)
        , supported(builtSupported) {}
    TranscriptionEngine engine() const override { return transcriptionEngine(kind); }
    Task<std::string> transcribe(std::filesystem::path, std::string,
                                 std::vector<std::string>) override {
        co_return std::string();
    }
    SpeechEngineKind kind;
    bool supported;
};

OfflineAudioTranscriberFactory::Mapping
mapping(std::function<std::optional<SpeechEngineKind>(SpeechEngineKind)> serving) {
    OfflineAudioTranscriberFactory::Makers makers{
        std::move(serving),
        [](SpeechEngineKind model, bool supported) {
            return std::make_shared<Built>(model, supported);
        },
        [] { return std::make_shared<Built>(SpeechEngineKind::moonshine, true); },
        [] { return std::make_shared<Built>(SpeechEngineKind::appleSpeechAnalyzer, true); }};
    return OfflineAudioTranscriberFactory::make(makers);
}

OfflineAudioTranscriberFactory::Mapping mapping(const std::uint64_t& memory) {
    return mapping(OfflineAudioTranscriberFactory::asRequested([&memory] { return memory; }));
}

std::string built(const OfflineAudioTranscriberFactory::Mapping& map, SpeechEngineKind kind) {
    const OfflineAudioTranscriberFactory::Transcriber transcriber = map(kind);
    const auto& made = dynamic_cast<Built&>(*transcriber);
    return std::string(rawValue(made.kind)) + (made.supported ? "" : " (unsupported)");
}

bool supported(const OfflineAudioTranscriberFactory::Mapping& map, SpeechEngineKind kind) {
    return dynamic_cast<Built&>(*map(kind)).supported;
}

TEST(OfflineAudioTranscriberFactory, StreamingModelsAreSupportedFromTheirFloorsUp) {
    std::uint64_t memory = SpeechEngineFactory::kNemotronFloor;
    const auto map = mapping(memory);
    EXPECT_TRUE(supported(map, SpeechEngineKind::nemotron));
    memory -= 1; // read afresh on every call
    EXPECT_FALSE(supported(map, SpeechEngineKind::nemotron));
    EXPECT_TRUE(supported(map, SpeechEngineKind::parakeet));
    memory = SpeechEngineFactory::kParakeetFloor;
    EXPECT_TRUE(supported(map, SpeechEngineKind::parakeet));
    memory -= 1;
    EXPECT_FALSE(supported(map, SpeechEngineKind::parakeet));
}

TEST(OfflineAudioTranscriberFactory, MapsEveryKindToItsEngine) {
    std::uint64_t memory = 1;
    const auto map = mapping(memory);
    EXPECT_EQ(map(SpeechEngineKind::moonshine)->engine(), TranscriptionEngine::moonshine);
    EXPECT_EQ(map(SpeechEngineKind::appleSpeechAnalyzer)->engine(),
              TranscriptionEngine::appleSpeechAnalyzer);
    EXPECT_NE(map(SpeechEngineKind::moonshine), map(SpeechEngineKind::moonshine));
}

// An import or a re-transcription uses the engine a live take of the same request would: an
// engine that cannot run here falls back, and where nothing can, the engine asked for says why.
TEST(OfflineAudioTranscriberFactory, AnEngineThatCannotRunHereFallsBackAsALiveTakeDoes) {
    using K = SpeechEngineKind;
    struct Case {
        std::uint64_t memory;
        bool streamingRuntime;
        bool systemSpeech;
        K asked;
        const char* made;
        bool moonshine = true;
    };
    const Case cases[] = {
        {16 * kGiBForTests, false, true, K::nemotron, "appleSpeechAnalyzer"},
        {16 * kGiBForTests, false, true, K::parakeet, "appleSpeechAnalyzer"},
        {16 * kGiBForTests, false, false, K::nemotron, "nemotron (unsupported)"},
        {16 * kGiBForTests, true, true, K::nemotron, "nemotron"},
        {6 * kGiBForTests, true, true, K::nemotron, "parakeet"},
        {16 * kGiBForTests, true, false, K::appleSpeechAnalyzer, "nemotron"},
        {16 * kGiBForTests, false, false, K::appleSpeechAnalyzer, "appleSpeechAnalyzer"},
        {2 * kGiBForTests, false, false, K::moonshine, "moonshine"},
        // Without its library Moonshine's files go where the system engine's would.
        {16 * kGiBForTests, false, true, K::moonshine, "appleSpeechAnalyzer", false},
        {16 * kGiBForTests, true, false, K::moonshine, "nemotron", false},
        {2 * kGiBForTests, false, false, K::moonshine, "moonshine", false},
    };
    for (const Case& c : cases) {
        const SpeechEngineFactory probes({[&c] { return c.memory; },
                                          [&c] { return c.systemSpeech; },
                                          [&c](SpeechEngineKind) { return c.streamingRuntime; },
                                          {},
                                          [&c] { return c.moonshine; }},
                                         {});
        const auto map =
            mapping([probes](SpeechEngineKind kind) { return probes.servingKind(kind); });
        EXPECT_EQ(built(map, c.asked), c.made)
            << rawValue(c.asked) << " runtime:" << c.streamingRuntime
            << " system:" << c.systemSpeech;
    }
}

TEST(OfflineAudioTranscriberFactory, OnlineRefusesEveryFileWithoutUsingAnotherEngine) {
    std::uint64_t memory = 1;
    const auto online = mapping(memory)(SpeechEngineKind::online);
    EXPECT_EQ(online->engine(), TranscriptionEngine::onlineAPI);
    try {
        runBlocking(online->transcribe("/no/such/file.m4a", "en-US", {"Orlune"}));
        FAIL() << "transcribed";
    } catch (const OrluneError& error) {
        EXPECT_EQ(error,
                  OrluneError::transcriberUnavailable(
                      "The selected speech engine is not prepared. No other engine was used."));
    }
}

} // namespace
} // namespace orlune
