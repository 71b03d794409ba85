/*
 * Runs the keyboard voice controller against scripted parts, so a test can step it through a
 * session without a microphone or real waiting. SetUp builds the controller with the manual
 * executor as both its main and its store executor, and gives it a store on the folder that
 * keyboard also opens. A test normally sets its flags, calls engage(), posts commands through
 * keyboard, and then polls to let virtual time pass. The callbacks write their events to one
 * shared log, which shows the order of microphone, take and completion steps.
 */
#pragma once

#include "Core/Async/ManualExecutor.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"
#include "OrluneData/KeyboardVoice/KeyboardVoiceStore.hpp"
#include "OrluneFeatures/KeyboardVoice/AmbientVoiceActivity.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceSessionController.hpp"
#include "tests/OrluneFeatures/KeyboardVoice/KeyboardVoiceFakes.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace orlune::testsupport {

// The controller on a manual executor in virtual time, over a real store in a private folder;
// `keyboard` is the other side's store on the same files.
struct ControllerFixture : testing::Test {
    using Command = KeyboardVoiceCommand;
    using Phase = KeyboardVoicePhase;

    // Start of the virtual calendar: when the executor stands 2.5 s past its epoch, now() gives
    // 800000002.5.
    static constexpr double kBase = 800000000;

    // Members are destroyed in reverse order, so the executor outlives the controller and the
    // gates declared below it. The order also matters on construction: dir reads temp, and
    // keyboard reads dir.
    ManualExecutor executor;
    TempDirectory temp{"orlune-kv-controller"};
    std::filesystem::path dir = temp.path() / "KeyboardVoice";
    KeyboardVoiceStore keyboard{KeyboardVoiceStorage(dir)};
    std::vector<std::string> log;
    std::shared_ptr<ScriptedTransformer> transformer = std::make_shared<ScriptedTransformer>();
    // One entry for each take that was made, oldest first; a makeTake that throws adds none.
    std::vector<std::shared_ptr<ScriptedTakeSession>> sessions;
    std::vector<std::string> copiedTexts;
    int copiedImages = 0;
    bool permissionRefused = false;
    bool microphoneFails = false;
    bool makeTakeFails = false;
    // Copied into the take's audio report when the take is made, so a later change reaches only
    // later takes.
    std::optional<std::string> recorderFailure;
    // Set to leave the take's capture open until the test finishes it.
    std::optional<Continuation<std::monostate>> openCapture;
    // Read when makeTake runs, so it must be set before the take is started; openCapture then
    // holds the writing end.
    bool holdCapture = false;
    // Emplace it before engaging to suspend the permission request. permissionRefused is read only
    // after the gate resolves, so a test can still decide the answer while the request waits.
    std::optional<CompletionSource<void>> permissionGate;
    std::shared_ptr<KeyboardVoiceSessionController> controller;

    Date now() const {
        const auto since = executor.now().time_since_epoch();
        return Date::fromSecondsSinceReferenceDate(kBase +
                                                   std::chrono::duration<double>(since).count());
    }

    // The callbacks capture this, so a context must not be used after the fixture is gone.
    KeyboardVoiceSessionContext context() {
        KeyboardVoiceSessionContext c;
        c.microphone.start = [this]() -> Task<void> { return microphoneStart(this); };
        c.microphone.stop = [this]() -> Task<void> { return microphoneStop(this); };
        c.microphone.inputLevel = [] { return 0.25f; };
        c.requestPermission = [this]() -> Task<void> { return permission(this); };
        c.makeTake = [this] {
            if (makeTakeFails) {
                throw std::runtime_error("The microphone is busy.");
            }
            auto session = std::make_shared<ScriptedTakeSession>(&log);
            sessions.push_back(session);
            // Without a recorderFailure the take gets no audio report at all, rather than one that
            // reports no failure.
            KeyboardVoiceTakeConfiguration take(
                session,
                recorderFailure ? std::make_shared<FixedAudioReport>(recorderFailure) : nullptr);
            // The stream moves into the take while the fixture keeps its continuation; a second
            // held take replaces the first one's continuation.
            if (holdCapture) {
                auto pair = KeyboardVoiceTakeConfiguration::CaptureEvents::make();
                openCapture.emplace(pair.continuation);
                take.captureFinished =
                    std::make_shared<KeyboardVoiceTakeConfiguration::CaptureEvents>(
                        std::move(pair.stream));
            }
            take.onCompleted = [this](const Dictation&) { log.push_back("onCompleted"); };
            return take;
        };
        c.processingDisclosure = [] { return std::string("Transcribed on this computer."); };
        c.transformer = transformer;
        c.copyImage = [this](const GeneratedImage&) { ++copiedImages; };
        c.copyText = [this](const std::string& text) { copiedTexts.push_back(text); };
        return c;
    }

    // A static coroutine that takes the fixture as a parameter keeps the pointer in its own frame.
    // Were the lambda itself the coroutine, its capture would live in the closure and could be
    // gone on resumption.
    static Task<void> microphoneStart(ControllerFixture* self) {
        self->log.push_back("mic.start");
        // The log entry is written before the throw, so a failed start still shows as mic.start.
        if (self->microphoneFails) {
            throw std::runtime_error("No microphone.");
        }
        co_return;
    }
    static Task<void> microphoneStop(ControllerFixture* self) {
        self->log.push_back("mic.stop");
        co_return;
    }
    static Task<void> permission(ControllerFixture* self) {
        if (self->permissionGate) {
            co_await self->permissionGate->completion();
        }
        if (self->permissionRefused) {
            throw std::runtime_error("Microphone access is off.");
        }
    }

    void SetUp() override {
        controller = KeyboardVoiceSessionController::make(
            {.makeStore = [this] { return KeyboardVoiceStore(KeyboardVoiceStorage(dir)); },
             .clock = [this] { return now(); },
             .automaticallyPoll = true,
             .main = &executor,
             .storeExecutor = &executor});
    }

    // The controller has to stop while the executor can still run its work. The extra virtual
    // second lets timers of up to that length come due before the members are destroyed.
    void TearDown() override {
        auto stopping = spawn(executor, controller->stop());
        executor.runUntilIdle();
        executor.advanceBy(std::chrono::seconds(1));
        executor.runUntilIdle();
    }

    // Engages and lets the start-up finish.
    void engage() {
        controller->engage(context());
        executor.runUntilIdle();
    }
    // One poll period.
    void poll() { executor.advanceBy(KeyboardVoiceSessionController::kPollPause); }

    // Dereferences the snapshot unchecked, so a session must already have been published, normally
    // by engage().
    Uuid sessionID() const { return keyboard.snapshot(now())->sessionID; }
    KeyboardVoiceSnapshot shared() const { return *keyboard.snapshot(now()); }
    void post(Command::Action action) {
        keyboard.post(Command{Uuid::random(), sessionID(), std::move(action)}, now());
    }
    // Returns the request with its fresh ids, so that a test can compare it with the one in the
    // shared snapshot after the poll.
    KeyboardVoiceRequest postStart(std::optional<KeyboardVoiceDelivery> delivery = std::nullopt) {
        const KeyboardVoiceRequest request{Uuid::random(), Uuid::random(), delivery};
        post(Command::Start{request});
        poll();
        return request;
    }
    // The newest take; calling it before any take was made is undefined, because sessions is then
    // empty.
    ScriptedTakeSession& take() { return *sessions.back(); }
};

} // namespace orlune::testsupport
