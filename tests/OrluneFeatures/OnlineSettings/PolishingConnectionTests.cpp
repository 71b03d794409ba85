/*
 * Exercises polishing requests and the connection test over three kinds of transport: scripted
 * answers, one that never answers, and a real one talking to a local provider server. The
 * VirtualRig cases put vault, requests and timers on one manual executor, so nothing moves until a
 * test runs or advances it, and times can be checked to the millisecond. The LoopbackRig cases go
 * through OnlineCleanupSettings on a run loop instead, from saving a key to the text of the
 * outcome. Scripted and provider answers are used up in order, so the order of requests decides
 * which answer each one gets.
 */
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "OrluneFeatures/OnlineSettings/CredentialedPolishingGenerator.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneFeatures/OnlineSettings/PolishingConnectionController.hpp"
#include "tests/Cleanup/Fakes/ProviderServer.hpp"
#include "tests/Cleanup/Fakes/ScriptedTransport.hpp"
#include "tests/OrluneFeatures/OnlineSettings/OnlineSettingsFixtures.hpp"
#include "tests/Support/Net/TransportCalls.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

namespace orlune {
namespace {

using onlinesettingstest::HangingTransport;
using onlinesettingstest::SwitchableCredentialStore;
using testsupport::ProviderServer;
using testsupport::RecordingSettingsStore;
using testsupport::ScriptedTransport;
using Result = PolishingAPIConnectionTest::Result;

// The polished text travels as JSON inside JSON: the payload is dumped to a string first and that
// string becomes choices[0].message.content. For "One." the content is the string
// {"changed":true,"text":"One."}. The extra pair of braces after "choices" makes it an array
// holding one object; with one pair fewer it would turn into a plain object.
std::string answer(const std::string& text) {
    const nlohmann::json payload = {{"text", text}, {"changed", true}};
    return nlohmann::json{{"choices", {{{"message", {{"content", payload.dump()}}}}}}}.dump();
}

// The timeout is in seconds. The default of 15 lies within the accepted 5 to 120, so a test that
// is not about timeouts passes validation.
PolishingAPIConfiguration server(const std::string& endpoint, double timeout = 15) {
    return PolishingAPIConfiguration(PolishingProvider::custom, endpoint, "model", "", timeout);
}

// Counts from the clock's epoch, where virtual time starts, so a request sent before any advance
// reads 0. Fractions of a millisecond are cut off.
long millis(Executor::TimePoint at) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

// Everything on one virtual-time executor: the vault's strand, the requests and their waits.
struct VirtualRig : ::testing::Test {
    // Declared first so that it is destroyed last, after the vault and controller whose work runs
    // on it.
    ManualExecutor executor;
    std::shared_ptr<SwitchableCredentialStore> credentials =
        std::make_shared<SwitchableCredentialStore>();
    std::shared_ptr<PolishingCredentialVault> vault = std::make_shared<PolishingCredentialVault>(
        credentials, std::make_shared<RecordingSettingsStore>(), executor);
    std::shared_ptr<PolishingConnectionController> controller =
        std::make_shared<PolishingConnectionController>();

    // Letting go of the controller ends a test still running; the long advance then plays out
    // leftover waits while the vault and the store still exist. 1000 seconds exceeds the longest
    // timeout a valid configuration can have.
    ~VirtualRig() override {
        controller.reset();
        executor.advanceBy(Duration::seconds(1000));
    }
    // Gives nullopt when request i, counted from 0, had no such header. If fewer requests were
    // sent, at() throws and the test fails.
    std::optional<std::string> authorization(const ScriptedTransport& transport, size_t i) {
        return transport.sent().at(i).request.value("Authorization");
    }
};

TEST_F(VirtualRig, TheGeneratorReadsTheKeyOnEveryRequest) {
    auto transport = std::make_shared<ScriptedTransport>(
        std::vector{ScriptedTransport::answer(200, answer("One.")),
                    ScriptedTransport::answer(200, answer("Two.")),
                    ScriptedTransport::answer(200, answer("Three."))});
    const PolishingAPIConfiguration configuration = server("https://gpu.example.com/v1");
    // One generator serves all three requests, so a key it had kept from its construction or from
    // an earlier request would show up in the headers below.
    CredentialedPolishingGenerator generator(configuration, vault, transport, 1024);
    auto first = spawn(executor, generator.generate("s", "u", "raw"));
    executor.runUntilIdle();
    EXPECT_EQ(first.take(), "One.");
    EXPECT_EQ(authorization(*transport, 0), std::nullopt);
    // A key stored later (with blanks an older version kept) counts from the next request.
    credentials->seed(*configuration.credentialAccount(), "  sk-later \n");
    auto second = spawn(executor, generator.generate("s", "u", "raw"));
    executor.runUntilIdle();
    EXPECT_EQ(second.take(), "Two.");
    // The surrounding blanks and the line break are gone: "  sk-later \n" is sent as "sk-later".
    EXPECT_EQ(authorization(*transport, 1), "Bearer sk-later");
    // Writing nullopt removes the entry, directly in the store and without telling the vault. The
    // next request must then carry no Authorization header at all, not an empty one.
    credentials->write(std::nullopt, *configuration.credentialAccount());
    auto third = spawn(executor, generator.generate("s", "u", "raw"));
    executor.runUntilIdle();
    EXPECT_EQ(third.take(), "Three.");
    EXPECT_EQ(authorization(*transport, 2), std::nullopt);
}

TEST_F(VirtualRig, TheGeneratorRetriesWithThePolishingPolicy) {
    auto transport = std::make_shared<ScriptedTransport>(
        std::vector{ScriptedTransport::answer(429, ""), ScriptedTransport::answer(429, ""),
                    ScriptedTransport::answer(200, answer("Done."))});
    CredentialedPolishingGenerator generator(server("https://gpu.example.com/v1"), vault, transport,
                                             1024);
    auto run = spawn(executor, generator.generate("s", "u", "raw"));
    executor.advanceBy(Duration::seconds(5));
    EXPECT_EQ(run.take(), "Done.");
    std::vector<long> times;
    for (const auto& sent : transport->sent()) {
        times.push_back(millis(sent.at));
    }
    // The waits are 300 ms and then 600 ms, so the three sends fall at 0, 300 and 900.
    EXPECT_EQ(times, (std::vector<long>{0, 300, 900}));
}

TEST_F(VirtualRig, ACancelledRequestSendsNothingOnceTheKeyIsRead) {
    auto transport = std::make_shared<ScriptedTransport>();
    CredentialedPolishingGenerator generator(server("https://gpu.example.com/v1"), vault, transport,
                                             1024);
    auto run = spawn(executor, generator.generate("s", "u", "raw"));
    // The executor has not been run since the spawn, so the cancellation is already pending when
    // the key is read. The read still takes place, and the request ends before the transport is
    // reached.
    run.cancel();
    executor.runUntilIdle();
    EXPECT_THROW((void)run.take(), Cancelled);
    EXPECT_FALSE(credentials->reads.empty());
    EXPECT_TRUE(transport->sent().empty());
}

TEST_F(VirtualRig, AnInvalidConfigurationFailsAtOnceWithoutTesting) {
    auto transport = std::make_shared<HangingTransport>();
    // Counting changes also catches a flag that goes on and straight off again, which looking at
    // isTesting() afterwards would miss.
    int testingChanges = 0;
    auto subscription = controller->observe(PolishingConnectionController::Property::isTesting,
                                            [&testingChanges] { ++testingChanges; });
    auto run = spawn(executor,
                     controller->run(server("https://gpu.example.com/v1", 200), vault, transport));
    executor.runUntilIdle();
    EXPECT_TRUE(run.done());
    EXPECT_EQ(controller->result(), Result::failed("Use a timeout between 5 and 120 seconds."));
    EXPECT_EQ(testingChanges, 0);
    EXPECT_TRUE(transport->requests->empty());
}

TEST_F(VirtualRig, ATestRunsAloneAndTimesOutAtTheConfigurationsTimeOut) {
    auto transport = std::make_shared<HangingTransport>();
    auto first =
        spawn(executor, controller->run(server("https://gpu.example.com/v1", 8), vault, transport));
    executor.runUntilIdle();
    EXPECT_TRUE(controller->isTesting());
    auto second = spawn(
        executor, controller->run(server("https://other.example.com/v1", 8), vault, transport));
    // The second run finishes at once and sends nothing, while the first keeps its request and its
    // deadline.
    executor.runUntilIdle();
    EXPECT_TRUE(second.done());
    EXPECT_EQ(transport->requests->size(), 1u);
    // One millisecond short of the 8 seconds the test is still running; the next one ends it. The
    // timeout also cancels the hanging request, hence the count of 1 below.
    executor.advanceBy(std::chrono::milliseconds(7999));
    EXPECT_TRUE(controller->isTesting());
    executor.advanceBy(std::chrono::milliseconds(1));
    EXPECT_TRUE(first.done());
    EXPECT_FALSE(controller->isTesting());
    EXPECT_EQ(controller->result(),
              Result::failed("The connection test timed out. Check the server and model."));
    EXPECT_EQ(transport->cancelled->load(), 1);
}

TEST_F(VirtualRig, AResetDropsTheRunningTestsLateOutcomeEvenAfterANewTestStarted) {
    auto transport = std::make_shared<ScriptedTransport>(std::vector{
        ScriptedTransport::answer(200, answer("Connection OK."), Duration::seconds(5)),
        ScriptedTransport::answer(200, answer("Connection OK."), Duration::seconds(5))});
    auto first =
        spawn(executor, controller->run(server("https://gpu.example.com/v1"), vault, transport));
    executor.advanceBy(Duration::seconds(1));
    // The first answer is due at 5 s and the reset comes at 1 s. The second test starts at 1 s
    // too, so its answer is due at 6 s.
    controller->reset();
    EXPECT_FALSE(controller->isTesting());
    EXPECT_EQ(controller->result(), std::nullopt);
    auto second =
        spawn(executor, controller->run(server("https://gpu.example.com/v1"), vault, transport));
    executor.runUntilIdle();
    // The first run ends here without its answer, and its ending must not clear the testing flag
    // that now belongs to the second.
    EXPECT_TRUE(first.done());
    EXPECT_TRUE(controller->isTesting());
    executor.advanceBy(Duration::seconds(5));
    EXPECT_TRUE(second.done());
    EXPECT_EQ(controller->result(), Result::success());
    // With no test running, a reset still clears the finished result.
    controller->reset();
    EXPECT_EQ(controller->result(), std::nullopt);
}

TEST_F(VirtualRig, TheTestGoesWithItsController) {
    auto transport = std::make_shared<HangingTransport>();
    auto run = spawn(executor,
                     controller->run(server("https://gpu.example.com/v1", 60), vault, transport));
    executor.runUntilIdle();
    // This drops the fixture's reference. Virtual time stands still, so a run that kept its
    // controller alive would go on waiting for its 60 seconds and not be done below.
    controller.reset();
    executor.runUntilIdle();
    EXPECT_TRUE(run.done());
    EXPECT_EQ(transport->cancelled->load(), 1);
}

// --- Against a loopback provider --------------------------------------------------------------

struct LoopbackRig {
    // First member, so the loop outlives the transport and the settings object. The transport must
    // also stay declared before online, which is built from it.
    RunLoopExecutor loop;
    std::shared_ptr<SwitchableCredentialStore> credentials =
        std::make_shared<SwitchableCredentialStore>();
    std::shared_ptr<RecordingSettingsStore> settings = std::make_shared<RecordingSettingsStore>();
    std::shared_ptr<PrivateHTTPTransport> transport;
    std::shared_ptr<OnlineCleanupSettings> online;

    explicit LoopbackRig(PrivateHTTPTransport::Configuration configuration = {})
        : transport(std::make_shared<PrivateHTTPTransport>(configuration))
        , online(std::make_shared<OnlineCleanupSettings>(settings, credentials, transport, loop)) {}
    // The settings object goes while its loop still exists. The condition already holds, so the
    // loop is not left waiting for anything.
    ~LoopbackRig() {
        online.reset();
        loop.runUntil([] { return true; });
    }
    // Comes before saving a key, since the account a key is filed under is taken from the
    // configuration.
    void point(const ProviderServer& provider) {
        online->setProvider(PolishingProvider::custom);
        online->setEndpoint(provider.url("/v1"));
        online->setDeployment("model");
    }
    std::optional<Result> test() {
        testsupport::awaitOn(loop, online->testConnection());
        return online->connectionResult();
    }
};

TEST(PolishingConnectionLoopback, ReportsTheProvidersAnswerAndItsFailureTexts) {
    ProviderServer provider({{200, answer("Connection OK.")},
                             {200, answer("Something else.")},
                             {401, R"({"error":{"message":"bad key"}})"}});
    LoopbackRig rig;
    rig.point(provider);
    EXPECT_EQ(testsupport::awaitOn(rig.loop, rig.online->saveAPIKey(std::string("sk-loop"))), true);
    EXPECT_EQ(rig.test(), Result::success());
    EXPECT_EQ(provider.received().at(0).header("Authorization"), "Bearer sk-loop");
    // Status 200 is not enough: the text inside the payload has to be the expected one as well.
    EXPECT_EQ(rig.test(), Result::failed("The provider returned the wrong test payload."));
    // The provider's own "bad key" message is not shown; the text is a fixed one with the status
    // added.
    EXPECT_EQ(rig.test(),
              Result::failed("Authentication failed. Check the API key and endpoint. (HTTP 401)"));
}

TEST(PolishingConnectionLoopback, PlainHTTPToAPeerOutsideThePrivateRangesIsRefused) {
    ProviderServer provider({{200, answer("Connection OK.")}});
    // Every test peer is local; this transport treats 127.0.0.1 as a public address, as a dotless
    // name that resolves outside the private ranges would be.
    PrivateHTTPTransport::Configuration remote;
    // Refuses whatever address it is given, so the loopback server counts as a remote peer.
    remote.allowsPlainHTTPKeyTo = [](std::string_view) { return false; };
    LoopbackRig rig(remote);
    rig.point(provider);
    EXPECT_TRUE(rig.online->insecureConnectionWarning().has_value());
    const Result refused = Result::failed(
        "This connection uses unencrypted HTTP. Use it only on a trusted local network.");
    // Without a key the dictated text is refused just the same; with one, the key too.
    EXPECT_EQ(rig.test(), refused);
    EXPECT_TRUE(testsupport::awaitOn(rig.loop, rig.online->saveAPIKey(std::string("sk-loop"))));
    EXPECT_EQ(rig.test(), refused);
    rig.online->setMode(PolishingMode::online);
    auto stage = rig.online->makeTransformGenerator();
    ASSERT_NE(stage, nullptr);
    try {
        (void)testsupport::awaitOn(rig.loop, stage->generate("s", "dictated text", "raw"));
        // Reached when generate() returns normally. ADD_FAILURE records the failure without
        // throwing, so the handler below does not swallow it.
        ADD_FAILURE() << "the request went out";
    } catch (...) {
        // Compares the words a user would see, whatever the exception's type, so dictation and the
        // connection test must give the same refusal.
        EXPECT_EQ(userFacingDescription(std::current_exception()), refused.message());
    }
    // Covers all three attempts: each was refused before a request reached the server, and its
    // queued answer stays unused.
    EXPECT_TRUE(provider.received().empty());
}

} // namespace
} // namespace orlune
