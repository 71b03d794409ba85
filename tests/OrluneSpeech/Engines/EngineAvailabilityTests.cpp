#include "OrluneSpeech/Engines/EngineAvailability.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orlune {
namespace {

using K = SpeechEngineKind;
using Status = ModelAvailability::Status;

struct MakeCase {
    K engine;
    bool supported;
    bool downloaded;
    Status status;
    std::optional<std::string> sizeText;
};

class EngineAvailabilityMake : public ::testing::TestWithParam<MakeCase> {};

TEST_P(EngineAvailabilityMake, MapsTheAnswers) {
    const MakeCase& c = GetParam();
    const EngineAvailability a = EngineAvailability::make(
        c.engine, [&](K) { return c.supported; }, [&](K) { return c.downloaded; },
        [](K kind) { return std::string(rawValue(kind)) + " needs more memory"; });
    EXPECT_EQ(a.engine, c.engine);
    EXPECT_EQ(a.availability.name, displayName(c.engine));
    EXPECT_EQ(a.status(), c.status);
    EXPECT_EQ(a.availability.downloadSizeText, c.sizeText);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineAvailabilityMake,
    ::testing::Values(
        MakeCase{K::nemotron, true, true, Status::ready(), std::nullopt},
        MakeCase{K::nemotron, true, false, Status::notDownloaded(), "800 MB"},
        MakeCase{K::parakeet, false, false, Status::unavailable("parakeet needs more memory"),
                 "850 MB"},
        MakeCase{K::parakeet, false, true, Status::unavailable("parakeet needs more memory"),
                 std::nullopt},
        MakeCase{K::moonshine, true, false, Status::notDownloaded(), "269.1 MB"},
        // Nothing runs it here: its reason, as for a streaming model.
        MakeCase{K::moonshine, false, false, Status::unavailable("moonshine needs more memory"),
                 "269.1 MB"},
        MakeCase{K::appleSpeechAnalyzer, true, false, Status::notDownloaded(), std::nullopt},
        MakeCase{K::appleSpeechAnalyzer, false, true,
                 Status::unavailable("needs PocketSphinx on-device speech"), std::nullopt},
        MakeCase{K::online, true, true, Status::unavailable("Configure API speech in Settings"),
                 std::nullopt}));

TEST(EngineAvailability, StreamingModelsAskEachAnswerOnceInOrder) {
    std::vector<std::string> asked;
    EngineAvailability::make(
        K::nemotron,
        [&](K) {
            asked.push_back("supported");
            return true;
        },
        [&](K) {
            asked.push_back("downloaded");
            return true;
        },
        [&](K) {
            asked.push_back("reason");
            return std::string();
        });
    EXPECT_EQ(asked, (std::vector<std::string>{"downloaded", "supported", "reason"}));

    asked.clear();
    const auto never = [&](K) {
        asked.push_back("asked");
        return true;
    };
    EngineAvailability::make(K::online, never, never, [&](K) { return std::string(); });
    EXPECT_TRUE(asked.empty());
    // Moonshine asks only whether it runs here.
    EngineAvailability::make(K::moonshine, never, never, [&](K) { return std::string(); });
    EXPECT_EQ(asked, std::vector<std::string>{"asked"});
}

TEST(EngineAvailability, TheSystemEngineShowsItsLinuxName) {
    const EngineAvailability a(K::appleSpeechAnalyzer, Status::ready(), std::nullopt);
    EXPECT_EQ(a.availability.name, "System speech engine (PocketSphinx)");
}

struct SystemStatusCase {
    SystemSpeechAssetState state;
    bool supported;
    bool installed;
    Status status;
};

class EngineAvailabilitySystemStatus : public ::testing::TestWithParam<SystemStatusCase> {};

TEST_P(EngineAvailabilitySystemStatus, MapsTheAssetState) {
    const SystemStatusCase& c = GetParam();
    EXPECT_EQ(EngineAvailability::systemSpeechStatus(c.state, c.supported, c.installed), c.status);
}

using State = SystemSpeechAssetState;
INSTANTIATE_TEST_SUITE_P(
    Table, EngineAvailabilitySystemStatus,
    ::testing::Values(
        SystemStatusCase{State::failed("x"), false, true,
                         Status::unavailable("needs PocketSphinx on-device speech")},
        SystemStatusCase{State::downloading(0.4), true, false, Status::downloading(0.4)},
        SystemStatusCase{State::downloading(std::nullopt), true, false,
                         Status::downloading(std::nullopt)},
        SystemStatusCase{State::failed("broken"), true, true, Status::failed("broken")},
        SystemStatusCase{State::ready(), true, false, Status::ready()},
        SystemStatusCase{State::idle(), true, true, Status::ready()},
        SystemStatusCase{State::idle(), true, false, Status::notDownloaded()}));

TEST(EngineAvailability, SystemStatusWithoutAState) {
    EXPECT_EQ(EngineAvailability::systemSpeechStatus(false, true),
              Status::unavailable("needs PocketSphinx on-device speech"));
    EXPECT_EQ(EngineAvailability::systemSpeechStatus(true, true), Status::ready());
    EXPECT_EQ(EngineAvailability::systemSpeechStatus(true, false), Status::notDownloaded());
}

TEST(EngineAvailability, DerivedValues) {
    const EngineAvailability downloading(
        K::appleSpeechAnalyzer,
        EngineAvailability::systemSpeechStatus(State::downloading(1.4), true, false), std::nullopt);
    EXPECT_EQ(downloading.status().progress(), 1.4);
    EXPECT_EQ(downloading.progress(), 1.0);
    EXPECT_TRUE(downloading.isBusy());
    EXPECT_FALSE(downloading.offersDownload());

    EXPECT_EQ(EngineAvailability(K::parakeet, Status::downloading(-0.2), std::nullopt).progress(),
              0.0);
    EXPECT_EQ(
        EngineAvailability(K::parakeet, Status::downloading(std::nullopt), std::nullopt).progress(),
        std::nullopt);
    EXPECT_TRUE(EngineAvailability(K::parakeet, Status::loading(), std::nullopt).isBusy());
    for (const Status& s :
         {Status::failed("f"), Status::needsRepair("r"), Status::notDownloaded()}) {
        EXPECT_TRUE(EngineAvailability(K::nemotron, s, std::nullopt).offersDownload());
    }
    EXPECT_FALSE(
        EngineAvailability(K::nemotron, Status::unavailable("u"), std::nullopt).offersDownload());

    const EngineAvailability readyNemotron(K::nemotron, Status::ready(), std::nullopt);
    EXPECT_TRUE(readyNemotron.isReady());
    EXPECT_EQ(readyNemotron.detailText(), std::nullopt);
    const EngineAvailability missing(K::nemotron, Status::notDownloaded(), "800 MB");
    EXPECT_EQ(missing.detailText(), missing.summaryLine());
    EXPECT_EQ(EngineAvailability::make(
                  K::online, [](K) { return true; }, [](K) { return true; },
                  [](K) { return std::string(); })
                  .detailText(),
              std::nullopt);
    EXPECT_EQ(
        EngineAvailability(K::appleSpeechAnalyzer, Status::failed("f"), std::nullopt).detailText(),
        std::nullopt);
}

} // namespace
} // namespace orlune
