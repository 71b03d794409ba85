/*
 * Drives the permission code with scripted statuses and prompts, then once against the real sound
 * server. ScriptedPlatform hands its answers to a SpeechAuthorizationCoordinator or to
 * DictationPermissions and counts how often it was asked. Prompts sleep on a ManualExecutor, whose
 * clock moves only when a test advances it, so a test can act while a prompt is open. The usual
 * order is to spawn, run until idle, advance one second and run until idle again. The monitor
 * tests pass in their own functions for the requirement, the current answer and the request.
 */
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "OrluneSpeech/Permissions/DictationPermissions.hpp"
#include "OrluneSpeech/Permissions/SpeechAuthorizationCoordinator.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace orlune {
namespace {

using Decision = AuthorizationDecision;
using Requirement = DictationPermissionRequirement;
using namespace std::chrono_literals;

// Scripted platform answers; each prompt takes one virtual second.
struct ScriptedPlatform {
    // The two statuses come first because tests fill them by position, as in
    // `ScriptedPlatform{decided}`; a field put before them would change what those lines set.
    Decision microphone = Decision::undetermined;
    Decision speech = Decision::undetermined;
    // Decides only what the prompt returns. The status fields stay as they are after a prompt, so
    // an undetermined status remains undetermined even when access was granted.
    bool grantMicrophone = true;
    bool grantSpeech = true;
    int microphonePrompts = 0;
    int speechPrompts = 0;
    int speechReads = 0;

    // The functions come in a fixed order: microphone status, speech status, microphone prompt,
    // speech prompt. They capture `this`, so the platform must stay in place and outlive the
    // coordinator and each task started from it.
    SpeechAuthorizationDependencies dependencies() {
        return {[this] { return microphone; },
                [this] {
                    ++speechReads;
                    return speech;
                },
                [this]() -> Task<bool> {
                    // Counted before the sleep, so a prompt that is open but not yet answered is
                    // included.
                    ++microphonePrompts;
                    co_await sleepFor(1s);
                    co_return grantMicrophone;
                },
                [this]() -> Task<bool> {
                    ++speechPrompts;
                    co_await sleepFor(1s);
                    co_return grantSpeech;
                }};
    }
};

// The microphone is settled first. With microphoneAndSpeech and a denied or undetermined
// microphone the result is already known, so speech is read 0 times; only an authorized microphone
// leads to the one read. speechRecognition skips the microphone, so its denial does not matter
// there.
TEST(DictationPermissionsTests, CurrentMapsStatusesAndReadsSpeechOnlyWhenNeeded) {
    struct Case {
        Requirement requirement;
        Decision microphone;
        Decision speech;
        DictationPermission expected;
        int speechReads;
    };
    for (const Case c : {
             Case{Requirement::microphone, Decision::denied, Decision::authorized,
                  DictationPermission::microphoneDenied, 0},
             Case{Requirement::microphoneAndSpeech, Decision::denied, Decision::denied,
                  DictationPermission::microphoneDenied, 0},
             Case{Requirement::microphoneAndSpeech, Decision::authorized, Decision::denied,
                  DictationPermission::speechDenied, 1},
             Case{Requirement::microphoneAndSpeech, Decision::undetermined, Decision::authorized,
                  DictationPermission::undetermined, 0},
             Case{Requirement::speechRecognition, Decision::denied, Decision::undetermined,
                  DictationPermission::undetermined, 1},
             Case{Requirement::microphone, Decision::authorized, Decision::denied,
                  DictationPermission::authorized, 0},
         }) {
        // Made anew for each row, so the read count starts at zero.
        ScriptedPlatform platform{c.microphone, c.speech};
        EXPECT_EQ(DictationPermissions::current(c.requirement, platform.dependencies()),
                  c.expected);
        EXPECT_EQ(platform.speechReads, c.speechReads);
    }
}

TEST(DictationPermissionsTests, RequirementFollowsTheEngine) {
    EXPECT_EQ(DictationPermissions::requirement(SpeechEngineKind::appleSpeechAnalyzer),
              Requirement::microphoneAndSpeech);
    EXPECT_EQ(DictationPermissions::requirement(SpeechEngineKind::moonshine),
              Requirement::microphone);
}

TEST(SpeechAuthorizationCoordinatorTests, ConcurrentRequestsShareOnePrompt) {
    ManualExecutor executor;
    ScriptedPlatform platform;
    SpeechAuthorizationCoordinator coordinator(platform.dependencies());
    // Both are spawned before the executor runs, so the second request meets the first one's
    // prompt while it is still open.
    auto first = spawn(executor, coordinator.requestMicrophone());
    auto second = spawn(executor, coordinator.requestMicrophone());
    // Carries both requests to the point where they wait. Time does not move here; the advance
    // that follows ends the prompt's sleep, and the next run delivers the answer to both callers.
    executor.runUntilIdle();
    executor.advanceBy(1s);
    executor.runUntilIdle();
    ASSERT_TRUE(first.done() && second.done());
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(platform.microphonePrompts, 1);
    // The slot is empty again: a later undetermined request prompts anew.
    auto third = spawn(executor, coordinator.requestMicrophone());
    // The scripted status is still undetermined, so nothing but an occupied slot could keep this
    // request from prompting.
    executor.runUntilIdle();
    executor.advanceBy(1s);
    executor.runUntilIdle();
    EXPECT_EQ(platform.microphonePrompts, 2);
}

// The prompt answers on its own executor, so a second caller can arrive after the answer and
// before the first caller has taken it; the status is still undetermined (prompt dismissed).
TEST(SpeechAuthorizationCoordinatorTests, CallerBetweenAnswerAndCreatorSharesThatAnswer) {
    // Two executors let the test choose the order: the prompt can answer on one while the callers
    // on the other have not yet run.
    ManualExecutor callers;
    ManualExecutor prompt;
    int prompts = 0;
    SpeechAuthorizationCoordinator coordinator({[] { return Decision::undetermined; },
                                                [] { return Decision::undetermined; },
                                                [&]() -> Task<bool> {
                                                    ++prompts;
                                                    // The rest of the prompt runs only when the prompt
                                                    // executor does, which leaves it open until the test
                                                    // decides.
                                                    co_await switchTo(prompt);
                                                    co_return false;
                                                },
                                                []() -> Task<bool> { co_return true; }});
    auto creator = spawn(callers, coordinator.requestMicrophone());
    // Runs the creator until its prompt has moved to the other executor and is waiting there.
    callers.runUntilIdle();
    prompt.runUntilIdle();                                         // answered
    auto joiner = spawn(callers, coordinator.requestMicrophone()); // queued before the creator
    // Answers pass between the two executors, and one run can queue work on the other, so they
    // take turns for a few rounds until both callers are finished.
    for (int i = 0; i < 3; ++i) {
        callers.runUntilIdle();
        prompt.runUntilIdle();
    }
    ASSERT_TRUE(creator.done() && joiner.done());
    EXPECT_FALSE(creator.get());
    EXPECT_FALSE(joiner.get());
    // The status is undetermined throughout, so a joiner that did not share the answer would have
    // opened a second prompt.
    EXPECT_EQ(prompts, 1);
}

TEST(SpeechAuthorizationCoordinatorTests, DecidedStatusAnswersWithoutPrompting) {
    ManualExecutor executor;
    for (const Decision decided : {Decision::authorized, Decision::denied}) {
        // Sets the microphone status only; speech keeps its default and plays no part here.
        ScriptedPlatform platform{decided};
        SpeechAuthorizationCoordinator coordinator(platform.dependencies());
        EXPECT_EQ(runUntilIdle(executor, coordinator.requestMicrophone()),
                  decided == Decision::authorized);
        EXPECT_EQ(platform.microphonePrompts, 0);
    }
}

TEST(SpeechAuthorizationCoordinatorTests, RefusedPromptStillUndeterminedStaysUndetermined) {
    ManualExecutor executor;
    ScriptedPlatform platform;
    platform.grantMicrophone = false;
    SpeechAuthorizationCoordinator coordinator(platform.dependencies());
    auto result = spawn(
        executor, DictationPermissions::request(Requirement::microphoneAndSpeech, coordinator));
    executor.runUntilIdle();
    executor.advanceBy(1s);
    executor.runUntilIdle();
    ASSERT_TRUE(result.done());
    // A refused prompt is not a denial in itself. The platform still reports undetermined after
    // it, and that is the result, not microphoneDenied.
    EXPECT_EQ(result.get(), DictationPermission::undetermined);
    // Without the microphone the request ends, so speech is not prompted for. This is also why one
    // advanced second is enough.
    EXPECT_EQ(platform.speechPrompts, 0);
}

TEST(DictationPermissionMonitorTests, CoalescesRefreshesAndDropsAnAnswerForAnOldRequirement) {
    ManualExecutor executor;
    LogCapture logs;
    // Captured by reference below, so a later assignment changes what the monitor sees at its next
    // read.
    Requirement requirement = Requirement::microphone;
    DictationPermission answer = DictationPermission::undetermined;
    int requests = 0;
    auto monitor = std::make_shared<DictationPermissionMonitor>(
        [&] { return requirement; }, [&](Requirement) { return answer; },
        [&](Requirement asked) -> Task<DictationPermission> {
            ++requests;
            co_await sleepFor(1s);
            co_return asked == Requirement::microphone ? DictationPermission::authorized
                                                       : DictationPermission::speechDenied;
        });
    // Creating the monitor reads the current answer but does not prompt.
    EXPECT_EQ(monitor->permission(), DictationPermission::undetermined);
    EXPECT_EQ(requests, 0);

    // Two overlapping refreshes that may prompt; they have to share the work and both have to
    // finish.
    auto first = spawn(executor, monitor->refresh(true));
    auto second = spawn(executor, monitor->refresh(true));
    executor.runUntilIdle();
    requirement = Requirement::microphoneAndSpeech; // switched engines while the prompt is open
    // Ends the first request with authorized, an answer for the microphone alone, which is no
    // longer the requirement. It is dropped and a second request begins for the new one; the next
    // advance ends that with speechDenied.
    executor.advanceBy(1s);
    executor.runUntilIdle();
    executor.advanceBy(1s);
    executor.runUntilIdle();
    ASSERT_TRUE(first.done() && second.done());
    // One request for each requirement, not one for each refresh call.
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(monitor->permission(), DictationPermission::speechDenied);
    EXPECT_TRUE(logs.contains("permissions", "Dictation permission changed to speechDenied"));
    // The final value alone would not show whether the outdated answer had been published for a
    // moment; the missing log line does.
    EXPECT_FALSE(logs.contains("permissions", "Dictation permission changed to authorized"));
}

TEST(DictationPermissionMonitorTests, PassesWithoutPromptOrChangeLogOnlyWhatTheyObserve) {
    struct Case {
        DictationPermission answer;
        bool requesting;
        std::string observed;
    };
    // Two different reasons not to prompt: the first pass was not allowed to, and the second was
    // but had nothing left to ask.
    for (const Case& c : {Case{DictationPermission::undetermined, false,
                               "Observed dictation permission undetermined"},
                          Case{DictationPermission::authorized, true,
                               "Observed dictation permission authorized"}}) {
        ManualExecutor executor;
        // Has to exist before the monitor, whose creation already writes the first expected
        // message.
        LogCapture logs;
        int requests = 0;
        auto monitor = std::make_shared<DictationPermissionMonitor>(
            [] { return Requirement::microphone; }, [&](Requirement) { return c.answer; },
            [&](Requirement) -> Task<DictationPermission> {
                ++requests;
                co_return DictationPermission::authorized;
            });
        int notified = 0;
        // The count is still 0 at the end, so neither subscribing nor a refresh that finds the
        // same value calls the observer.
        const Subscription subscription = monitor->observablePermission().observe(
            [&](const DictationPermission&) { ++notified; });
        runUntilIdle(executor, monitor->refresh(c.requesting));
        EXPECT_EQ(requests, 0);
        EXPECT_EQ(notified, 0);
        EXPECT_EQ(monitor->permission(), c.answer);
        std::vector<std::string> messages;
        for (const auto& record : logs.records("permissions")) {
            messages.push_back(record.message);
        }
        // Compares the whole list in order, so an additional change message would fail the test as
        // well.
        EXPECT_EQ(messages, (std::vector<std::string>{"Initialized dictation permission as " +
                                                          std::string(rawValue(c.answer)),
                                                      c.observed}));
    }
}

// The platform answers: authorized with the private server up, denied without any server.
TEST(PlatformPermissionsTests, MicrophoneFollowsTheSoundServer) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    // Made once and used both with and without the server, so its functions have to look at the
    // sound server on each call and not keep an earlier answer.
    const auto platform = SpeechAuthorizationDependencies::platform();
    EXPECT_EQ(platform.microphoneStatus(), Decision::authorized);
    EXPECT_EQ(platform.speechStatus(), Decision::authorized);
    EXPECT_EQ(DictationPermissions::current(Requirement::microphoneAndSpeech, platform),
              DictationPermission::authorized);
    SpeechAuthorizationCoordinator coordinator(platform);
    EXPECT_TRUE(runBlocking(coordinator.requestMicrophone()));

    // A path inside a scratch folder where no socket is created, so connecting to it has to fail.
    const auto folder = testsupport::SpeechFixtures::scratchFolder("no-server");
    const testsupport::ScopedEnvironment noServer(
        {{"PULSE_SERVER", "unix:" + (folder / "none").string()}});
    EXPECT_EQ(platform.microphoneStatus(), Decision::denied);
    EXPECT_EQ(DictationPermissions::current(Requirement::microphone, platform),
              DictationPermission::microphoneDenied);
    // The coordinator that granted the microphone above now reports it denied: an earlier grant is
    // not remembered.
    EXPECT_EQ(runBlocking(DictationPermissions::request(Requirement::microphone, coordinator)),
              DictationPermission::microphoneDenied);
}

} // namespace
} // namespace orlune
