#include "Core/Async/RunBlocking.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Engines/OfflineAudioTranscriberFactory.hpp"
#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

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

OfflineAudioTranscriberFactory::Mapping mapping(const std::uint64_t& memory) {
    OfflineAudioTranscriberFactory::Makers makers{
        [&memory] { return memory; },
        [](SpeechEngineKind model, bool supported) {
            return std::make_shared<Built>(model, supported);
        },
        [] { return std::make_shared<Built>(SpeechEngineKind::moonshine, true); },
        [] { return std::make_shared<Built>(SpeechEngineKind::appleSpeechAnalyzer, true); }};
    return OfflineAudioTranscriberFactory::make(makers);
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
