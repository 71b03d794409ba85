#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Engines/UnsupportedSpeechTranscriber.hpp"
#include "OrluneSpeech/Scripted/FakeSpeechTranscriber.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechTranscriber.hpp"
#include "OrluneSpeech/Streaming/UnavailableStreamingRecognizerKit.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace orlune {
namespace {

constexpr std::uint64_t kGiB = 1ULL << 30;

// A transcriber that only says what it stands for.
class Labelled final : public SpeechTranscribing {
public:
    explicit Labelled(std::string name, std::shared_ptr<SpeechTranscribing> handover = nullptr)
        : label(std::move(name))
        , fallback(std::move(handover)) {}
    using SpeechTranscribing::transcribe;
    TranscriptionEngine engine() const override { return TranscriptionEngine::fake; }
    Stream<TranscriptEvent> transcribe(std::string, std::vector<std::string>) override {
        return Stream<TranscriptEvent>::make().stream;
    }
    void beginRun() override {}
    void requestStop() override {}

    std::string label;
    std::shared_ptr<SpeechTranscribing> fallback;
};

std::string describe(const std::shared_ptr<SpeechTranscribing>& t) {
    if (auto* l = dynamic_cast<Labelled*>(t.get())) {
        return l->fallback ? l->label + "(" + describe(l->fallback) + ")" : l->label;
    }
    if (auto* u = dynamic_cast<UnsupportedSpeechTranscriber*>(t.get())) {
        return "unsupported:" + u->reason();
    }
    return "?";
}

struct Rig {
    std::uint64_t memory = 16 * kGiB;
    bool systemAvailable = true;
    bool streamingRuntime = true;
    bool moonshineAvailable = true;
    // The streaming models whose files are on disk and pass their check.
    std::vector<SpeechEngineKind> installed{SpeechEngineKind::nemotron, SpeechEngineKind::parakeet};
    int fallbackCalls = 0;
    int memoryReads = 0;

    SpeechEngineFactory factory() {
        SpeechEngineFactory::Environment env{[this] {
                                                 ++memoryReads;
                                                 return memory;
                                             },
                                             [this] { return systemAvailable; },
                                             [this](SpeechEngineKind) { return streamingRuntime; },
                                             [this](SpeechEngineKind model) {
                                                 return std::ranges::find(installed, model) !=
                                                        installed.end();
                                             },
                                             [this] { return moonshineAvailable; }};
        SpeechEngineFactory::Makers makers{
            [] { return std::make_shared<Labelled>("system"); },
            [](SpeechEngineKind model, std::shared_ptr<SpeechTranscribing> fallback) {
                return std::make_shared<Labelled>(std::string(rawValue(model)), fallback);
            },
            [] { return std::make_shared<Labelled>("moonshine"); }};
        return SpeechEngineFactory(env, makers);
    }
    SpeechEngineFactory::Maker fallback() {
        return [this] {
            ++fallbackCalls;
            return std::make_shared<Labelled>("fallback");
        };
    }
};

struct MakeCase {
    SpeechEngineKind kind;
    std::uint64_t memory;
    bool systemAvailable;
    bool online;
    const char* built;
};

class SpeechEngineFactoryMake : public ::testing::TestWithParam<MakeCase> {};

TEST_P(SpeechEngineFactoryMake, BuildsTheTablesTranscriber) {
    const MakeCase& c = GetParam();
    Rig rig;
    rig.memory = c.memory;
    rig.systemAvailable = c.systemAvailable;
    SpeechEngineFactory::Maker online;
    if (c.online) {
        online = [] { return std::make_shared<Labelled>("online"); };
    }
    const auto built = rig.factory().make(c.kind, online, rig.fallback());
    EXPECT_EQ(describe(built), c.built);
    EXPECT_LE(rig.fallbackCalls, 1);
}

constexpr std::uint64_t k8 = 8'589'934'592;
constexpr std::uint64_t k4 = 4'294'967'296;
using K = SpeechEngineKind;

INSTANTIATE_TEST_SUITE_P(
    Table, SpeechEngineFactoryMake,
    ::testing::Values(
        // The memory floors, exactly at and one byte below.
        MakeCase{K::nemotron, k8, true, false, "nemotron(system)"},
        MakeCase{K::nemotron, k8 - 1, true, false, "parakeet(system)"},
        MakeCase{K::nemotron, k8 - 1, false, false, "parakeet(fallback)"},
        MakeCase{K::nemotron, k4 - 1, true, false, "system"},
        MakeCase{K::nemotron, k4 - 1, false, false, "fallback"},
        MakeCase{K::parakeet, k4, true, false, "parakeet(system)"},
        MakeCase{K::parakeet, k4, false, false, "parakeet(fallback)"},
        MakeCase{K::parakeet, k4 - 1, true, false, "system"},
        MakeCase{K::parakeet, k4 - 1, false, false, "fallback"},
        MakeCase{K::parakeet, 16 * kGiB, true, false, "parakeet(system)"},
        // The system speech engine, available or not.
        MakeCase{K::appleSpeechAnalyzer, 16 * kGiB, true, false, "system"},
        MakeCase{K::appleSpeechAnalyzer, 16 * kGiB, false, false, "nemotron(fallback)"},
        MakeCase{K::appleSpeechAnalyzer, k8 - 1, false, false, "parakeet(fallback)"},
        MakeCase{K::appleSpeechAnalyzer, k4 - 1, false, false, "fallback"},
        MakeCase{K::appleSpeechAnalyzer, k4 - 1, true, false, "system"},
        // No memory check for Moonshine (its library's availability: below).
        MakeCase{K::moonshine, 2 * kGiB, false, false, "moonshine"},
        MakeCase{K::online, 2 * kGiB, false, true, "online"},
        MakeCase{K::online, 16 * kGiB, true, false,
                 "unsupported:Configure online speech in Settings. No other engine was used."}));

// Where nothing runs Moonshine (neither its library nor the speech runtime standing in for it)
// it is not offered, and a request for it is served as one for the system speech engine: the
// system engine where it runs, else the best streaming model, else the caller's last resort.
TEST(SpeechEngineFactory, MoonshineWithoutItsLibraryIsNotOfferedAndFallsBackToTheSystemEngine) {
    struct Case {
        std::uint64_t memory;
        bool systemAvailable;
        const char* built;
        std::optional<K> serving;
    };
    const Case cases[] = {
        {16 * kGiB, true, "system", K::appleSpeechAnalyzer},
        {16 * kGiB, false, "nemotron(fallback)", K::nemotron},
        {k4 - 1, false, "fallback", std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.moonshineAvailable = false;
        rig.memory = c.memory;
        rig.systemAvailable = c.systemAvailable;
        const SpeechEngineFactory factory = rig.factory();
        EXPECT_FALSE(factory.isSupported(K::moonshine));
        EXPECT_EQ(describe(factory.make(K::moonshine, {}, rig.fallback())), c.built);
        EXPECT_EQ(factory.servingKind(K::moonshine), c.serving);
    }
    Rig rig;
    EXPECT_TRUE(rig.factory().isSupported(K::moonshine));
    EXPECT_EQ(rig.factory().servingKind(K::moonshine), K::moonshine);
    // A machine's probes run Moonshine only with a manager whose library is there.
    EXPECT_FALSE(SpeechEngineFactory(
                     SpeechEngineFactory::Environment::withMemory(16 * kGiB, nullptr, nullptr), {})
                     .isSupported(K::moonshine));
}

TEST(SpeechEngineFactory, FallbackIsOnlyMadeWhereTheTableUsesIt) {
    Rig rig;
    rig.factory().make(K::nemotron, {}, rig.fallback());
    rig.factory().make(K::appleSpeechAnalyzer, {}, rig.fallback());
    rig.factory().make(K::moonshine, {}, rig.fallback());
    EXPECT_EQ(rig.fallbackCalls, 0);
}

TEST(SpeechEngineFactory, ReadsMemoryOnceWhenTheRequestedModelFits) {
    Rig rig;
    rig.factory().make(K::nemotron, {}, rig.fallback());
    EXPECT_EQ(rig.memoryReads, 1);
}

struct SupportCase {
    std::uint64_t memory;
    bool systemAvailable;
    bool nemotron, parakeet, system;
    K defaultKind;
};

class SpeechEngineFactorySupport : public ::testing::TestWithParam<SupportCase> {};

TEST_P(SpeechEngineFactorySupport, AnswersSupportAndDefault) {
    const SupportCase& c = GetParam();
    Rig rig;
    rig.memory = c.memory;
    rig.systemAvailable = c.systemAvailable;
    const SpeechEngineFactory factory = rig.factory();
    EXPECT_EQ(factory.isSupported(K::nemotron), c.nemotron);
    EXPECT_EQ(factory.isSupported(K::parakeet), c.parakeet);
    EXPECT_EQ(factory.isSupported(K::appleSpeechAnalyzer), c.system);
    EXPECT_TRUE(factory.isSupported(K::moonshine));
    EXPECT_TRUE(factory.isSupported(K::online));
    EXPECT_EQ(factory.defaultEngineKind(), c.defaultKind);
}

INSTANTIATE_TEST_SUITE_P(
    Floors, SpeechEngineFactorySupport,
    ::testing::Values(SupportCase{k8, true, true, true, true, K::nemotron},
                      SupportCase{k8 - 1, true, false, true, true, K::parakeet},
                      SupportCase{k4, false, false, true, false, K::parakeet},
                      SupportCase{k4 - 1, true, false, false, true, K::appleSpeechAnalyzer},
                      // The default does not ask for availability.
                      SupportCase{3 * kGiB, false, false, false, false, K::appleSpeechAnalyzer}));

// A first launch stores a streaming model only where it can serve without a download (its files
// on disk and checked): downloading needs the user's consent, which a first launch does not
// give. Nothing else changes: a request for a model that is not installed still makes it, and
// its live transcriber hands over until the model is loaded.
TEST(SpeechEngineFactory, AFirstLaunchPicksOnlyAnInstalledStreamingModel) {
    struct Case {
        std::uint64_t memory;
        bool streamingRuntime;
        std::vector<K> installed;
        K defaultKind;
    };
    const Case cases[] = {
        {16 * kGiB, true, {}, K::appleSpeechAnalyzer},
        {16 * kGiB, true, {K::nemotron}, K::nemotron},
        {16 * kGiB, true, {K::parakeet}, K::parakeet},
        {k8 - 1, true, {K::nemotron}, K::appleSpeechAnalyzer},
        {k8 - 1, true, {K::nemotron, K::parakeet}, K::parakeet},
        {k4 - 1, true, {K::nemotron, K::parakeet}, K::appleSpeechAnalyzer},
        {16 * kGiB, false, {K::nemotron, K::parakeet}, K::appleSpeechAnalyzer},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.memory = c.memory;
        rig.streamingRuntime = c.streamingRuntime;
        rig.installed = c.installed;
        const SpeechEngineFactory factory = rig.factory();
        EXPECT_EQ(factory.defaultEngineKind(), c.defaultKind)
            << c.memory << " bytes, " << c.installed.size() << " installed";
        EXPECT_EQ(factory.isSupported(K::nemotron), c.streamingRuntime && c.memory >= k8);
    }
    Rig rig;
    rig.installed.clear();
    EXPECT_EQ(describe(rig.factory().make(K::nemotron, {}, rig.fallback())), "nemotron(system)");
    EXPECT_EQ(rig.factory().servingKind(K::nemotron), K::nemotron);
    // The probes of a machine know of no installed model until they are told.
    const SpeechEngineFactory told(
        SpeechEngineFactory::Environment::withMemory(16 * kGiB, nullptr, nullptr), {});
    EXPECT_EQ(told.defaultEngineKind(), K::appleSpeechAnalyzer);
}

// Without a streaming runtime no streaming model runs, whatever the memory: its takes go where
// those of a machine below the floors go, and a first launch does not pick one.
TEST(SpeechEngineFactory, WithoutAStreamingRuntimeNoStreamingModelRuns) {
    struct Case {
        K kind;
        bool systemAvailable;
        const char* built;
        std::optional<K> serving;
    };
    const Case cases[] = {
        {K::nemotron, true, "system", K::appleSpeechAnalyzer},
        {K::parakeet, true, "system", K::appleSpeechAnalyzer},
        {K::nemotron, false, "fallback", std::nullopt},
        {K::appleSpeechAnalyzer, true, "system", K::appleSpeechAnalyzer},
        {K::appleSpeechAnalyzer, false, "fallback", std::nullopt},
        {K::moonshine, false, "moonshine", K::moonshine},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.streamingRuntime = false;
        rig.systemAvailable = c.systemAvailable;
        const SpeechEngineFactory factory = rig.factory();
        EXPECT_EQ(describe(factory.make(c.kind, {}, rig.fallback())), c.built) << rawValue(c.kind);
        EXPECT_EQ(factory.servingKind(c.kind), c.serving) << rawValue(c.kind);
        EXPECT_FALSE(factory.isSupported(K::nemotron));
        EXPECT_FALSE(factory.isSupported(K::parakeet));
        EXPECT_EQ(factory.defaultEngineKind(), K::appleSpeechAnalyzer);
    }
}

// The engine that serves a request is the one make builds (the outer transcriber), so imports
// and the settings follow the same fallbacks as a live take.
TEST(SpeechEngineFactory, TheServingKindIsTheEngineMakeBuilds) {
    for (const MakeCase& c : std::vector<MakeCase>{
             {K::nemotron, k8, true, false, "nemotron"},
             {K::nemotron, k8 - 1, true, false, "parakeet"},
             {K::nemotron, k4 - 1, true, false, "appleSpeechAnalyzer"},
             {K::nemotron, k4 - 1, false, false, ""},
             {K::parakeet, k4 - 1, true, false, "appleSpeechAnalyzer"},
             {K::appleSpeechAnalyzer, 16 * kGiB, false, false, "nemotron"},
             {K::appleSpeechAnalyzer, k4 - 1, false, false, ""},
             {K::online, k4 - 1, false, false, "online"},
         }) {
        Rig rig;
        rig.memory = c.memory;
        rig.systemAvailable = c.systemAvailable;
        const std::optional<K> serving = rig.factory().servingKind(c.kind);
        EXPECT_EQ(serving ? std::string(rawValue(*serving)) : std::string(), c.built)
            << rawValue(c.kind) << " at " << c.memory;
    }
}

TEST(SpeechEngineFactory, WithoutAStreamingKitTheFallbackServes) {
    Rig rig;
    rig.systemAvailable = false;
    SpeechEngineFactory::Environment env{[] { return 16 * kGiB; }, [] { return false; },
                                         [](SpeechEngineKind) { return true; }};
    SpeechEngineFactory::Makers makers{[] { return std::make_shared<Labelled>("system"); },
                                       &SpeechEngineFactory::Makers::streamingKitUnavailable,
                                       [] { return std::make_shared<Labelled>("moonshine"); }};
    const SpeechEngineFactory factory(env, makers);
    EXPECT_EQ(describe(factory.make(K::nemotron, {}, rig.fallback())), "fallback");
    EXPECT_EQ(describe(factory.make(K::appleSpeechAnalyzer, {}, rig.fallback())), "fallback");
}

Task<std::vector<TranscriptEvent>> eventsOf(Stream<TranscriptEvent> stream) {
    std::vector<TranscriptEvent> events;
    while (auto event = co_await stream.next()) {
        events.push_back(*event);
    }
    co_return events;
}

// The streaming engine itself over this platform's kit: the take goes to the system engine, and
// the model's state says why the streaming model cannot run.
TEST(SpeechEngineFactory, TheStreamingEngineOverThisPlatformsKitHandsTheTakeOn) {
    ManualExecutor executor;
    testsupport::TempDirectory data("factory-streaming");
    StreamingSpeechModelFiles files([path = data.path()] { return path; });
    const auto nemotron = StreamingSpeechModelManager::make(
        {StreamingSpeechModel::nemotron, std::make_shared<UnavailableStreamingRecognizerKit>(),
         &files, std::nullopt});
    const auto system = std::make_shared<FakeSpeechTranscriber>(FakeSpeechTranscriber::fromEvents(
        executor, {TranscriptEvent::finalized("system words")}, std::chrono::nanoseconds(0)));
    // The factory believes a runtime is there; this platform's kit then fails the model's load.
    SpeechEngineFactory::Environment env{[] { return 16 * kGiB; }, [] { return true; },
                                         [](SpeechEngineKind) { return true; }};
    SpeechEngineFactory::Makers makers{
        [system] { return system; },
        [&executor, nemotron](SpeechEngineKind, std::shared_ptr<SpeechTranscribing> fallback)
            -> std::shared_ptr<SpeechTranscribing> {
            StreamingSpeechTranscriber::Parts parts;
            parts.model = StreamingSpeechModel::nemotron;
            parts.models = nemotron;
            parts.fallback = std::move(fallback);
            parts.executor = &executor;
            return StreamingSpeechTranscriber::make(std::move(parts));
        },
        [] { return std::make_shared<Labelled>("moonshine"); }};
    const SpeechEngineFactory factory(env, makers);
    const auto transcriber =
        factory.make(K::nemotron, {}, [] { return std::make_shared<Labelled>("fallback"); });
    EXPECT_EQ(transcriber->engine(), TranscriptionEngine::nemotron);
    Handle<std::vector<TranscriptEvent>> take =
        spawn(executor, eventsOf(transcriber->transcribe("en-US")));
    executor.runUntilIdle();
    EXPECT_EQ(take.get(), std::vector<TranscriptEvent>{TranscriptEvent::finalized("system words")});
    EXPECT_EQ(nemotron->state(), StreamingSpeechModelManager::State::failed(
                                     std::string("Speech recognition is unavailable: ") +
                                     UnavailableStreamingRecognizerKit::kReason));
}

// A runtime that can run one of the two models: the other is passed over as if it had no
// runtime, for the first launch, a request for it and what serves it.
TEST(SpeechEngineFactory, ARuntimeForOneModelOnlyLeavesTheOtherOut) {
    class NemotronOnlyKit final : public StreamingRecognizerKit {
    public:
        std::optional<std::string> unavailableReason() const override { return std::nullopt; }
        std::optional<std::string> unavailableReasonFor(StreamingSpeechModel model) const override {
            if (model == StreamingSpeechModel::parakeet) {
                return std::string("no export");
            }
            return std::nullopt;
        }
        std::shared_ptr<StreamingRecognizer> makeRecognizer(StreamingSpeechModel) override {
            return nullptr;
        }
    };
    const auto kit = std::make_shared<NemotronOnlyKit>();
    const auto system = std::make_shared<PocketSphinxRuntime>();
    const auto environment = [&kit, &system](std::uint64_t memory) {
        SpeechEngineFactory::Environment both =
            SpeechEngineFactory::Environment::withMemory(memory, system, kit);
        both.streamingModelInstalled = [](SpeechEngineKind) { return true; };
        return both;
    };
    const SpeechEngineFactory large(environment(16 * kGiB), {});
    EXPECT_EQ(large.defaultEngineKind(), SpeechEngineKind::nemotron);
    EXPECT_FALSE(large.isSupported(SpeechEngineKind::parakeet));
    EXPECT_EQ(large.servingKind(SpeechEngineKind::parakeet), SpeechEngineKind::nemotron);
    // Below Nemotron's floor Parakeet's would do, but it has no runtime: the system engine.
    const SpeechEngineFactory small(environment(6 * kGiB), {});
    EXPECT_EQ(small.defaultEngineKind(), SpeechEngineKind::appleSpeechAnalyzer);
    EXPECT_EQ(small.servingKind(SpeechEngineKind::parakeet), SpeechEngineKind::appleSpeechAnalyzer);
}

TEST(SpeechEngineFactory, ThisMachineHasTheSystemEngineAndNoStreamingRuntime) {
    const auto env = SpeechEngineFactory::Environment::onThisMachine(
        std::make_shared<PocketSphinxRuntime>(),
        std::make_shared<UnavailableStreamingRecognizerKit>());
    EXPECT_TRUE(env.systemSpeechAvailable());
    EXPECT_FALSE(env.streamingRuntimeAvailable(SpeechEngineKind::nemotron));
    EXPECT_GT(env.installedMemory(), 0U);
    const auto missing = SpeechEngineFactory::Environment::onThisMachine(
        std::make_shared<PocketSphinxRuntime>(PocketSphinxModel::debian("/nowhere")), nullptr);
    EXPECT_FALSE(missing.systemSpeechAvailable());
    EXPECT_FALSE(missing.streamingRuntimeAvailable(SpeechEngineKind::nemotron));
}

TEST(UnsupportedSpeechTranscriber, FailsAtOnceWithItsReason) {
    UnsupportedSpeechTranscriber transcriber(TranscriptionEngine::onlineAPI, "why not");
    transcriber.beginRun();
    transcriber.requestStop();
    EXPECT_EQ(transcriber.engine(), TranscriptionEngine::onlineAPI);
    auto drain = [](Stream<TranscriptEvent> stream) -> Task<int> {
        int events = 0;
        while (co_await stream.next()) {
            ++events;
        }
        co_return events;
    };
    try {
        runBlocking(drain(transcriber.transcribe("en-US")));
        FAIL() << "the stream did not fail";
    } catch (const OrluneError& error) {
        EXPECT_EQ(error, OrluneError::transcriberUnavailable("why not"));
        EXPECT_EQ(error.errorDescription(), "Speech recognition is unavailable: why not");
    }
}

} // namespace
} // namespace orlune
