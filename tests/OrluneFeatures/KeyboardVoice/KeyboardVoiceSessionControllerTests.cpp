/*
 * Drives a KeyboardVoiceSessionController from both ends of one shared session file. The
 * keyboard's end posts commands with post() or postStart(), the controller picks them up on a
 * poll, and the tests compare what shared() reads back with the controller's own state. Work runs
 * when a test runs the executor, so an assertion placed before runUntilIdle() sees a state halfway
 * through. The fixture's log collects microphone and take events, which lets a test check their
 * order as well as their presence. Switches such as holdCapture, permissionGate and
 * transformer->hold keep one step open while something else happens around it.
 */
#include "Core/Log/LogCapture.hpp"
#include "tests/OrluneFeatures/KeyboardVoice/ControllerFixture.hpp"

#include <gmock/gmock.h>

#include <fstream>

namespace orlune::testsupport {
namespace {

using testing::ElementsAre;
using Kind = KeyboardVoiceError::Kind;

// Takes the expected text from the error itself, so the tests check which kind was reported
// without repeating its wording.
std::string textOf(Kind kind) {
    return std::string(KeyboardVoiceError(kind).description());
}

// Adds nothing to the fixture; it gives the tests below their suite name.
struct KeyboardVoiceController : ControllerFixture {};

TEST_F(KeyboardVoiceController, StartsASharedSessionAndPolls) {
    // engage() returns before the start-up work has run. The controller counts as engaged from
    // this call on, while isStarting() stays true until the executor has worked through the rest.
    controller->engage(context());
    EXPECT_TRUE(controller->isEngaged());
    EXPECT_TRUE(controller->isStarting());
    const auto status = controller->ambientStatus();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->line, "Starting microphone");
    executor.runUntilIdle();
    EXPECT_FALSE(controller->isStarting());
    ASSERT_TRUE(controller->snapshot());
    const auto snapshot = shared();
    EXPECT_EQ(snapshot.sessionID, controller->snapshot()->sessionID);
    // The session is published with a lifetime of 300 s, counted from the fixture's clock, which
    // start-up has not moved.
    EXPECT_EQ(snapshot.expiresAt, now().adding(300));
    EXPECT_EQ(snapshot.processingDisclosure, "Transcribed on this computer.");
    EXPECT_THAT(log, ElementsAre("mic.start"));
    // A second engagement changes nothing.
    const Uuid generation = controller->generation();
    // A fresh start would give a new generation, so comparing it before and after shows that the
    // running session was kept.
    controller->engage(context());
    EXPECT_EQ(controller->generation(), generation);
    // The heartbeat keeps the session alive well past 5 s.
    for (int i = 0; i < 30; ++i) {
        poll();
    }
    EXPECT_TRUE(shared().acceptingCommands);
    // The last heartbeat may trail the clock by up to one second, because it is written on a poll
    // and not at the moment of this check.
    EXPECT_GE(shared().heartbeatAt, now().adding(-1));
}

TEST_F(KeyboardVoiceController, ATakeWithoutDeliveryPublishesTheCleanedText) {
    engage();
    // A recorder failure does not fail the take. Its text ends up in the message of a completed
    // snapshot, next to the result.
    recorderFailure = "Couldn't save audio. Your transcript is still available.";
    const auto request = postStart();
    // postStart() has already let the controller take up the command, so the take's session exists
    // here without a separate poll.
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(shared().phase, Phase::recording);
    EXPECT_EQ(take().runsBegun, 1);
    EXPECT_TRUE(controller->recordInFlight());
    // The take's own phase advances the shared one.
    take().currentPhase = RecordingPhase::transcribing();
    // The shared phase follows the take on a poll; changing currentPhase alone writes nothing to
    // the file.
    poll();
    EXPECT_EQ(shared().phase, Phase::transcribing);
    take().summary = "Removed 2 filler words";
    take().finish();
    executor.runUntilIdle();
    const auto snapshot = shared();
    EXPECT_EQ(snapshot.phase, Phase::completed);
    EXPECT_EQ(snapshot.result, "Clean words.");
    // The message joins two parts with a middle dot: the take's summary first, then the recorder's
    // failure text.
    EXPECT_EQ(snapshot.message,
              "Removed 2 filler words \u00B7 Couldn't save audio. Your transcript is still "
              "available.");
    EXPECT_FALSE(controller->recordInFlight());
    EXPECT_EQ(controller->snapshot(), snapshot);
    // The take returns before onCompleted is called. There is no "mic.stop", since finishing a
    // take leaves the session engaged for the next one.
    EXPECT_THAT(log, ElementsAre("mic.start", "take.finish", "take.returned", "onCompleted"));
    // The keyboard claims with the ids of its own request. The tests pass false here for a
    // dictated take and true for a reshape.
    EXPECT_EQ(keyboard.claimResult(request.id, request.targetDocumentID, false, now()),
              "Clean words.");
}

TEST_F(KeyboardVoiceController, AFinishCommandEndsTheTake) {
    engage();
    const auto request = postStart();
    // The store refuses a finish for another request before the host sees it.
    EXPECT_THROW(post(Command::Finish{Uuid::random()}), KeyboardVoiceError);
    poll();
    EXPECT_EQ(take().finishCalls, 0);
    // With the id of the running request the same command is accepted, and one poll passes it on
    // to the take exactly once.
    post(Command::Finish{request.id});
    poll();
    EXPECT_EQ(take().finishCalls, 1);
    executor.runUntilIdle();
    EXPECT_EQ(shared().phase, Phase::completed);
    // The message is present but empty, as neither a summary nor a recorder failure was set. After
    // a cancel it is absent altogether.
    EXPECT_EQ(shared().message, "");
}

TEST_F(KeyboardVoiceController, ATakeWithoutCleanedTextDeliversTheRawText) {
    engage();
    const auto request = postStart();
    // Without cleaned text the controller falls back to the raw words. The take still counts as
    // completed, and no message tells the user about it.
    take().dictation.cleanedText.reset();
    take().finish();
    executor.runUntilIdle();
    EXPECT_EQ(shared().phase, Phase::completed);
    EXPECT_EQ(keyboard.claimResult(request.id, request.targetDocumentID, false, now()),
              "raw words");
    EXPECT_TRUE(controller->isEngaged());
    EXPECT_EQ(controller->message(), std::nullopt);
}

TEST_F(KeyboardVoiceController, APasteboardTakeCopiesTheText) {
    engage();
    // The delivery travels with the request and decides where the text goes: to the pasteboard
    // here, to the shared result when none is given.
    postStart(KeyboardVoiceDelivery::pasteboard);
    take().finish();
    executor.runUntilIdle();
    EXPECT_THAT(copiedTexts, ElementsAre("Clean words."));
    // The copied text is also kept as the ambient source, which is what a later reshape works on.
    EXPECT_EQ(controller->ambientSource(), "Clean words.");
    const auto snapshot = shared();
    EXPECT_EQ(snapshot.phase, Phase::completed);
    // No result is left in the file, so the keyboard has nothing to claim and the text is not
    // delivered a second time.
    EXPECT_FALSE(snapshot.result);
    const auto status = controller->ambientStatus();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->phase, AmbientVoiceStatus::Phase::copied);
    EXPECT_TRUE(status->canReshape);
}

// Each row makes the running take end badly in its own way. The rows share one engagement, so a
// failure that ended the session would also break the rows after it.
TEST_F(KeyboardVoiceController, TakeFailuresArePublished) {
    struct Row {
        const char* name;
        // Applied after the take has started and before it finishes, because the session object
        // does not exist any earlier.
        std::function<void(ScriptedTakeSession&)> script;
        std::string message;
    };
    // "unaskedCancel" ends with Cancelled although no cancel command was posted, so it is reported
    // as a failure with advice to try again. "engineError" shows the exception's own text reaching
    // the user unchanged.
    const std::vector<Row> rows{
        {"noDictation", [](auto& s) { s.savesDictation = false; },
         "No speech was picked up. Check your microphone and try again."},
        {"unaskedCancel", [](auto& s) { s.failure = std::make_exception_ptr(Cancelled()); },
         "The take was cancelled. Open Orlune Vesk to try again."},
        {"engineError",
         [](auto& s) { s.failure = std::make_exception_ptr(std::runtime_error("Engine down.")); },
         "Engine down."},
    };
    engage();
    for (const auto& row : rows) {
        postStart();
        row.script(take());
        take().finish();
        executor.runUntilIdle();
        EXPECT_EQ(shared().phase, Phase::failed) << row.name;
        EXPECT_EQ(shared().message, row.message) << row.name;
        // The same text is expected in the file for the keyboard and in the controller for its own
        // display.
        EXPECT_EQ(controller->message(), row.message) << row.name;
        EXPECT_TRUE(controller->isEngaged()) << row.name;
    }
}

TEST_F(KeyboardVoiceController, ATakeThatCannotBeMadeFailsAndStops) {
    engage();
    // The failure now comes from making the take, before there is anything to finish.
    makeTakeFails = true;
    postStart();
    executor.runUntilIdle();
    // The published text is an instruction to open the app followed by the reason the take could
    // not be made.
    const std::string text = "Open Orlune Vesk to continue. The microphone is busy.";
    EXPECT_EQ(controller->message(), text);
    // Unlike a take that fails while running, this one ends the whole session: the phase goes on
    // to closed, both in the file and in the controller's copy.
    EXPECT_FALSE(controller->isEngaged());
    const auto snapshot = shared();
    EXPECT_EQ(snapshot.phase, Phase::closed);
    EXPECT_EQ(controller->snapshot()->phase, Phase::closed);
}

TEST_F(KeyboardVoiceController, CancelDropsTheTake) {
    engage();
    // Keeps the capture open until the test calls openCapture->finish(), which makes the wait
    // inside the cancel visible.
    holdCapture = true;
    const auto request = postStart();
    post(Command::Cancel{request.id});
    poll();
    // The cancel waits for the capture to end.
    EXPECT_TRUE(controller->hasTake());
    openCapture->finish();
    executor.runUntilIdle();
    EXPECT_FALSE(controller->hasTake());
    EXPECT_FALSE(controller->request());
    EXPECT_FALSE(controller->recordInFlight());
    // The id outlives the take it belonged to. It is cleared when the next take starts, as the end
    // of this test checks.
    EXPECT_EQ(controller->cancelledRequestID(), request.id);
    const auto snapshot = shared();
    EXPECT_EQ(snapshot.phase, Phase::ready);
    // The user asked for this, so the phase returns to ready with no message instead of going to
    // failed.
    EXPECT_FALSE(snapshot.message);
    // The next take clears the cancelled id and runs.
    holdCapture = false;
    postStart();
    EXPECT_EQ(controller->cancelledRequestID(), std::nullopt);
    EXPECT_EQ(shared().phase, Phase::recording);
}

// Runs one reshape per row in a single session and checks the published snapshot. An answer of
// nullopt makes the engine fail, and a delivery of nullopt leaves the text in the file for the
// keyboard.
TEST_F(KeyboardVoiceController, ReshapeOutcomes) {
    using Delivery = std::optional<KeyboardVoiceDelivery>;
    struct Row {
        const char* name;
        std::optional<TransformResult> answer;
        Delivery delivery;
        Phase phase;
        std::optional<std::string> result;
        std::optional<std::string> message;
        std::optional<bool> copiedImage;
    };
    const GeneratedImage image{{1, 2, 3}, "image/png"};
    const auto pb = KeyboardVoiceDelivery::pasteboard;
    // Emptiness is judged without trimming: three spaces are a result, a string of length zero is
    // a failure. An image goes to the pasteboard under either delivery, but copiedImage is set
    // just for the row without one, where the keyboard did not ask for the pasteboard.
    const std::vector<Row> rows{
        {"text", TransformResult::text("Reshaped text."), std::nullopt, Phase::completed,
         "Reshaped text.", std::nullopt, std::nullopt},
        {"textToPasteboard", TransformResult::text("Reshaped text."), pb, Phase::completed,
         std::nullopt, std::nullopt, std::nullopt},
        {"spacesAreText", TransformResult::text("   "), std::nullopt, Phase::completed, "   ",
         std::nullopt, std::nullopt},
        {"emptyText", TransformResult::text(""), std::nullopt, Phase::failed, std::nullopt,
         "Couldn't reshape this text. Nothing was changed; try again.", std::nullopt},
        {"image", TransformResult::image(image), std::nullopt, Phase::completed, std::nullopt,
         "Diagram copied. Paste it where you want it.", true},
        {"imageToPasteboard", TransformResult::image(image), pb, Phase::completed, std::nullopt,
         "Diagram copied. Paste it where you want it.", std::nullopt},
        {"engineFails", std::nullopt, std::nullopt, Phase::failed, std::nullopt,
         "The engine failed.", std::nullopt},
    };
    engage();
    for (const auto& row : rows) {
        // Must be set before the command is posted and polled, because the poll starts the reshape
        // that reads it.
        transformer->answer = row.answer;
        // Fresh ids in each round keep one row's request from being taken for another's.
        const KeyboardTransformRequest request{Uuid::random(), Uuid::random(),
                                               TextTransform::diagram(DiagramStyle::outline),
                                               "Some source text", row.delivery};
        post(Command::Transform{request});
        poll();
        executor.runUntilIdle();
        const auto snapshot = shared();
        EXPECT_EQ(snapshot.phase, row.phase) << row.name;
        EXPECT_EQ(snapshot.result, row.result) << row.name;
        EXPECT_EQ(snapshot.message, row.message) << row.name;
        EXPECT_EQ(snapshot.copiedImage, row.copiedImage) << row.name;
        // No outcome ends the session.
        EXPECT_TRUE(controller->isEngaged()) << row.name;
        EXPECT_FALSE(controller->recordInFlight()) << row.name;
        // Rows that leave a result have it claimed, as a keyboard would do, before the next
        // request is posted.
        if (snapshot.result) {
            keyboard.claimResult(request.id, request.targetDocumentID, true, now());
        }
    }
    // Both image rows copied their picture, hence two. The one copied text comes from
    // "textToPasteboard"; the rows "text" and "spacesAreText" left theirs in the file.
    EXPECT_EQ(copiedImages, 2);
    EXPECT_THAT(copiedTexts, ElementsAre("Reshaped text."));
}

TEST_F(KeyboardVoiceController, AReshapeNotReadyPublishesTheAvailabilityText) {
    engage();
    // Readiness is asked before the engine is called. The text given here is published word for
    // word as the failure message, and the call count stays 0.
    transformer->ready = TransformAvailability::needsTextEngine("Choose a text engine first.");
    post(Command::Transform{
        {Uuid::random(), Uuid::random(), TextTransform::slackMessage(), "source", std::nullopt}});
    poll();
    executor.runUntilIdle();
    EXPECT_EQ(shared().phase, Phase::failed);
    EXPECT_EQ(shared().message, "Choose a text engine first.");
    EXPECT_EQ(transformer->calls, 0);
}

TEST_F(KeyboardVoiceController, ACancelledReshapePublishesNothing) {
    engage();
    // Holds the engine's answer back, so the cancel arrives while the reshape is still running.
    transformer->hold = true;
    const KeyboardTransformRequest request{Uuid::random(), Uuid::random(),
                                           TextTransform::linkedInPost(), "source", std::nullopt};
    post(Command::Transform{request});
    poll();
    EXPECT_TRUE(controller->recordInFlight());
    post(Command::Cancel{request.id});
    poll();
    // The slot is free at once, without waiting for the engine.
    EXPECT_FALSE(controller->recordInFlight());
    EXPECT_FALSE(controller->request());
    // The late answer now arrives for a request that is no longer current. It has to be dropped,
    // or the phase would leave ready and a result would appear for a cancelled request.
    transformer->release();
    executor.runUntilIdle();
    EXPECT_EQ(shared().phase, Phase::ready);
    EXPECT_FALSE(shared().result);
}

TEST_F(KeyboardVoiceController, StopRunsItsStepsInOrder) {
    engage();
    // Two waits can be told apart this way: the take can finish and publish while the capture is
    // still open.
    holdCapture = true;
    postStart();
    take().currentPhase = RecordingPhase::listening();
    // When the take is asked to finish, the keyboard can no longer post.
    take().onFinish = [this] {
        log.push_back(shared().acceptingCommands ? "admission.open" : "admission.closed");
    };
    // stop() is a task that lasts as long as the capture, so it is spawned and kept in a variable
    // while the test goes on.
    auto stopping = spawn(executor, controller->stop());
    executor.runUntilIdle();
    // The text is already delivered at this point, yet the controller stays engaged and stopping,
    // because the capture is still open.
    EXPECT_TRUE(controller->isStopping());
    EXPECT_TRUE(controller->isEngaged());
    log.push_back("capture.end");
    openCapture->finish();
    executor.runUntilIdle();
    // The "admission" entry is written from inside the take's finish, so it shows the state the
    // file already had by then. "mic.stop" has to follow "capture.end": the microphone is not
    // stopped under an open capture.
    EXPECT_THAT(log, ElementsAre("mic.start", "take.finish", "admission.closed", "take.returned",
                                 "onCompleted", "capture.end", "mic.stop"));
    EXPECT_FALSE(controller->isEngaged());
    EXPECT_FALSE(controller->isStopping());
    EXPECT_FALSE(controller->isStarting());
    // The completed result stays for the keyboard to claim.
    const auto snapshot = shared();
    EXPECT_EQ(snapshot.phase, Phase::completed);
    EXPECT_EQ(snapshot.result, "Clean words.");
    EXPECT_FALSE(snapshot.acceptingCommands);
    EXPECT_EQ(controller->snapshot(), snapshot);
}

TEST_F(KeyboardVoiceController, AStopDuringAReshapeWaitsForIt) {
    engage();
    // The engine is held, so the reshape is still under way when the stop begins.
    transformer->hold = true;
    post(Command::Transform{
        {Uuid::random(), Uuid::random(), TextTransform::slackMessage(), "source", std::nullopt}});
    poll();
    auto stopping = spawn(executor, controller->stop());
    executor.runUntilIdle();
    EXPECT_TRUE(controller->isEngaged());
    // Stopping closes the door to new commands at once, while the controller stays engaged for the
    // reshape it has already accepted.
    EXPECT_FALSE(shared().acceptingCommands);
    transformer->release();
    executor.runUntilIdle();
    EXPECT_TRUE(stopping.done());
    EXPECT_FALSE(controller->isEngaged());
    // The result was published into the retired session and stays there to be claimed.
    EXPECT_EQ(shared().phase, Phase::completed);
    EXPECT_EQ(shared().result, "Reshaped text.");
}

TEST_F(KeyboardVoiceController, AStopWithoutTheSharedFileStillResets) {
    engage();
    // Created after engage(), so it records what the stop logs and nothing from start-up.
    const LogCapture capture;
    // From here on the store cannot find its session. Stopping must still bring the controller
    // back to rest instead of leaving it engaged.
    std::filesystem::remove(dir / KeyboardVoiceStorage::envelopeFileName);
    controller->requestStop();
    executor.runUntilIdle();
    EXPECT_FALSE(controller->isEngaged());
    EXPECT_EQ(controller->message(), textOf(Kind::unavailable));
    const auto records = capture.records("dictation");
    ASSERT_FALSE(records.empty());
    for (const auto& record : records) {
        EXPECT_EQ(record.message, "Keyboard voice admission failed: " + textOf(Kind::unavailable));
    }
    // Several steps of the stop can run into the missing file. The bound allows up to three
    // records and would catch a stop that keeps retrying and logging.
    EXPECT_LE(records.size(), 3u);
}

// Builds a second controller that polls by itself, then drops the last strong reference to it.
TEST_F(KeyboardVoiceController, ReleasingTheControllerEndsThePolling) {
    auto grace = std::make_shared<KeyboardVoiceBackgroundGrace>();
    auto other = KeyboardVoiceSessionController::make(
        {.makeStore = [this] { return KeyboardVoiceStore(KeyboardVoiceStorage(dir)); },
         .clock = [this] { return now(); },
         .automaticallyPoll = true,
         .main = &executor,
         .storeExecutor = &executor,
         .backgroundGrace = grace});
    // The workspace's grace holder is the one the controller keeps.
    EXPECT_EQ(other->backgroundGrace(), grace);
    EXPECT_NE(controller->backgroundGrace(), nullptr);
    other->engage(context());
    executor.runUntilIdle();
    // The polling timer is pending here, so a reference held by the timer would show up in the
    // checks below.
    ASSERT_TRUE(executor.nextTimer());
    std::weak_ptr<KeyboardVoiceSessionController> weak = other;
    other.reset();
    // Expires at once, which means that neither the timer nor the polling work keeps the
    // controller alive.
    EXPECT_TRUE(weak.expired());
    poll();
    executor.runUntilIdle();
    // The timer that was pending has run out and no new one was set.
    EXPECT_FALSE(executor.nextTimer());
}

TEST_F(KeyboardVoiceController, AnUnreadableFileDoesNotBlockTheNextSession) {
    std::filesystem::create_directories(dir);
    // A JSON text cut off in the middle, as a half-finished write would leave it.
    std::ofstream(dir / KeyboardVoiceStorage::envelopeFileName) << "{\"version\":1,\"snap";
    engage();
    EXPECT_TRUE(controller->isEngaged());
    EXPECT_FALSE(controller->isStarting());
    EXPECT_EQ(controller->message(), std::nullopt);
    EXPECT_EQ(shared().phase, Phase::ready);
    // The broken file is moved aside under another name and a new session takes its place. The
    // user sees no message, as nothing is required of them.
    EXPECT_TRUE(std::filesystem::exists(dir / KeyboardVoiceStorage::setAsideFileName));
}

TEST_F(KeyboardVoiceController, AFailedStatusStartIsLoggedAndRetried) {
    auto presenter = std::make_shared<RecordingPresenter>();
    // Makes the presenter refuse to start, so the first attempt to show the status fails.
    presenter->unavailable = true;
    auto activity = AmbientVoiceActivity::make(presenter, executor);
    const LogCapture capture;
    // The first function gives the current status. The second registers the callback for changes
    // and hands over the subscriptions, whose owner decides how long the observing lasts.
    activity->follow([this] { return controller->ambientStatus(); },
                     [this](std::function<void()> changed) {
                         std::vector<Subscription> out;
                         out.push_back(controller->observe(
                             KeyboardVoiceSessionController::Property::snapshot, changed));
                         out.push_back(controller->observe(
                             KeyboardVoiceSessionController::Property::isEngaged, changed));
                         return out;
                     });
    engage();
    EXPECT_FALSE(activity->isShowing());
    EXPECT_TRUE(
        capture.contains("dictation", "Live Activity unavailable: " +
                                          std::string(AmbientActivityError::unavailable().what())));
    presenter->unavailable = false;
    // A new take changes the snapshot, and that change is what triggers another attempt.
    postStart();
    executor.runUntilIdle();
    EXPECT_TRUE(activity->isShowing());
    // It is a "start" and not an "update", because the earlier attempt never got a status on show.
    EXPECT_EQ(presenter->calls.back(), "start Recording");
    // A second follow is ignored.
    activity->follow([] { return std::optional<AmbientVoiceStatus>(); },
                     [](std::function<void()>) { return std::vector<Subscription>(); });
    EXPECT_TRUE(activity->isShowing());
}

TEST_F(KeyboardVoiceController, AnInterruptedTakeStopsAndKeepsTheFlag) {
    // With no take running there is nothing to interrupt, so the flag stays clear.
    controller->interruptTake();
    EXPECT_FALSE(controller->takeWasInterrupted());
    engage();
    postStart();
    controller->interruptTake();
    EXPECT_TRUE(controller->takeWasInterrupted());
    EXPECT_TRUE(controller->isStopping());
    executor.runUntilIdle();
    EXPECT_EQ(take().finishCalls, 1);
    EXPECT_FALSE(controller->isEngaged());
    // The flag survives the stop, so it can still be read once the session is gone.
    EXPECT_TRUE(controller->takeWasInterrupted());
    // The next engagement clears it.
    engage();
    EXPECT_FALSE(controller->takeWasInterrupted());
}

TEST_F(KeyboardVoiceController, TicksAreSingleFlightAndWaitForTheStartUp) {
    // Replaces the fixture's controller with one that does not poll, so that the ticks spawned
    // below are the ones that read commands. Both executors are the test's own, which keeps the
    // order of steps fixed.
    controller = KeyboardVoiceSessionController::make(
        {.makeStore = [this] { return KeyboardVoiceStore(KeyboardVoiceStorage(dir)); },
         .clock = [this] { return now(); },
         .automaticallyPoll = false,
         .main = &executor,
         .storeExecutor = &executor});
    // Start-up now waits at the permission until resolve() is called.
    permissionGate.emplace();
    controller->engage(context());
    auto early = spawn(executor, controller->tick(now()));
    executor.runUntilIdle();
    // A tick during start-up returns at once without doing anything. It does not queue up behind
    // the permission, which is still open here.
    EXPECT_TRUE(early.done());
    permissionGate->resolve();
    executor.runUntilIdle();
    ASSERT_FALSE(controller->isStarting());
    // Nothing polls by itself.
    EXPECT_FALSE(executor.nextTimer());
    holdCapture = true;
    const KeyboardVoiceRequest request{Uuid::random(), Uuid::random(), std::nullopt};
    post(Command::Start{request});
    // This tick takes up the Start command and opens the capture that the test holds.
    auto first = spawn(executor, controller->tick(now()));
    executor.runUntilIdle();
    post(Command::Cancel{request.id});
    // The cancel waits for the capture; a second tick meanwhile only waits for the first.
    auto taking = spawn(executor, controller->tick(now()));
    executor.runUntilIdle();
    auto second = spawn(executor, controller->tick(now()));
    executor.runUntilIdle();
    EXPECT_FALSE(taking.done());
    EXPECT_FALSE(second.done());
    // The request has already left the shared file, although the controller is still waiting for
    // the capture to end.
    EXPECT_TRUE(shared().request.has_value() == false);
    // Ending the capture releases both waiting ticks: the one that handles the cancel and the one
    // that joined it.
    openCapture->finish();
    executor.runUntilIdle();
    EXPECT_TRUE(first.done());
    EXPECT_TRUE(taking.done());
    EXPECT_TRUE(second.done());
    EXPECT_FALSE(controller->request());
}

TEST_F(KeyboardVoiceController, EndSessionClosesTheSharedSession) {
    engage();
    // The keyboard ends the session here, not the controller. The stop is a normal one: the
    // microphone is stopped, the file says closed and there is no error message.
    post(Command::EndSession{});
    poll();
    executor.runUntilIdle();
    EXPECT_FALSE(controller->isEngaged());
    EXPECT_EQ(shared().phase, Phase::closed);
    EXPECT_THAT(log, ElementsAre("mic.start", "mic.stop"));
    EXPECT_EQ(controller->message(), std::nullopt);
}

TEST_F(KeyboardVoiceController, StartUpFailures) {
    permissionRefused = true;
    engage();
    EXPECT_EQ(controller->message(), "Microphone access is off.");
    EXPECT_FALSE(controller->isEngaged());
    // Permission comes first. When it is refused, the microphone is not touched and no session is
    // written to the file.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(keyboard.snapshot(now()));

    permissionRefused = false;
    microphoneFails = true;
    engage();
    EXPECT_EQ(controller->message(), "No microphone.");
    // A start that fails is still followed by a stop, so nothing half-opened is left behind. That
    // engage() gets this far also shows that the earlier refusal left the controller usable.
    EXPECT_THAT(log, ElementsAre("mic.start", "mic.stop"));
    EXPECT_FALSE(controller->isEngaged());
}

TEST_F(KeyboardVoiceController, AStopBeforeThePermissionStartsNothing) {
    permissionGate.emplace();
    controller->engage(context());
    executor.runUntilIdle();
    controller->requestStop();
    // A second request while the first is pending has no further effect.
    controller->requestStop();
    // The permission is granted after the stop was asked for. Start-up has to notice this and give
    // up, so no microphone event is logged and no session is written.
    permissionGate->resolve();
    executor.runUntilIdle();
    EXPECT_FALSE(controller->isEngaged());
    EXPECT_FALSE(controller->isStarting());
    EXPECT_FALSE(controller->isStopping());
    EXPECT_FALSE(controller->snapshot());
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(keyboard.snapshot(now()));
}

TEST_F(KeyboardVoiceController, AHeartbeatFailureStops) {
    engage();
    std::filesystem::remove(dir / KeyboardVoiceStorage::envelopeFileName);
    // The poll cannot write its heartbeat without the file. The controller then stops by itself
    // and keeps the reason as its message.
    poll();
    executor.runUntilIdle();
    EXPECT_EQ(controller->message(), textOf(Kind::unavailable));
    EXPECT_FALSE(controller->isEngaged());
}

TEST_F(KeyboardVoiceController, AnotherSessionInTheFileStops) {
    engage();
    // The file now belongs to a session with another id. The controller reports its own session as
    // stale and stops, rather than carrying on in one it did not start.
    keyboard.startKeyboardSession(300, "Other host.", now());
    poll();
    executor.runUntilIdle();
    EXPECT_EQ(controller->message(), textOf(Kind::staleSession));
    EXPECT_FALSE(controller->isEngaged());
}

TEST_F(KeyboardVoiceController, ALapsedSessionStops) {
    engage();
    // Nothing polls for 6 s: the next access retires the session.
    executor.advanceBy(std::chrono::milliseconds(1));
    const auto before = shared();
    // Reads the file with a time 6 s ahead while the executor's clock stays put. To this reader
    // the heartbeat is older than the 5 s a session may go without one.
    keyboard.snapshot(now().adding(6));
    poll();
    executor.runUntilIdle();
    EXPECT_FALSE(controller->isEngaged());
    (void)before;
}

TEST_F(KeyboardVoiceController, AmbientActions) {
    // Not engaged: nothing to act on.
    EXPECT_THROW((void)controller->finishAmbientTake(), KeyboardVoiceError);
    engage();
    try {
        (void)controller->finishAmbientTake();
        ADD_FAILURE() << "finish without a recording take";
    } catch (const KeyboardVoiceError& e) {
        // Being engaged is not enough: without a recording take there is nothing to finish, and
        // the kind says so.
        EXPECT_EQ(e.kind(), Kind::invalidTransition);
    }
    // With no take running the toggle starts one. It has no keyboard field to write to, so its
    // request asks for the pasteboard.
    auto toggled = spawn(executor, controller->toggleAmbientTake());
    executor.runUntilIdle();
    EXPECT_TRUE(toggled.done());
    EXPECT_EQ(shared().phase, Phase::recording);
    ASSERT_TRUE(shared().request);
    EXPECT_EQ(shared().request->delivery, KeyboardVoiceDelivery::pasteboard);
    // The same call now finds a recording take and finishes it.
    auto finishing = spawn(executor, controller->toggleAmbientTake());
    executor.runUntilIdle();
    EXPECT_EQ(take().finishCalls, 1);
    executor.runUntilIdle();
    EXPECT_EQ(controller->ambientSource(), "Clean words.");
    auto reshaping =
        spawn(executor, controller->reshapeAmbientSource(TextTransform::slackMessage()));
    executor.runUntilIdle();
    // The reshape worked on the ambient source left by the take, and its answer is copied as a
    // second entry after the take's own text.
    EXPECT_THAT(copiedTexts, ElementsAre("Clean words.", "Reshaped text."));
    EXPECT_EQ(shared().phase, Phase::completed);
}

TEST_F(KeyboardVoiceController, AFollowerShowsAndEndsTheStatus) {
    auto presenter = std::make_shared<RecordingPresenter>();
    auto activity = AmbientVoiceActivity::make(presenter, executor);
    // Registers one callback for five properties. The subscriptions are returned to the follower,
    // since the observing has to last beyond this call.
    const auto changes = [this](std::function<void()> changed) {
        std::vector<Subscription> out;
        for (const auto property : {KeyboardVoiceSessionController::Property::isEngaged,
                                    KeyboardVoiceSessionController::Property::isStarting,
                                    KeyboardVoiceSessionController::Property::isStopping,
                                    KeyboardVoiceSessionController::Property::snapshot,
                                    KeyboardVoiceSessionController::Property::ambientSource}) {
            out.push_back(controller->observe(property, changed));
        }
        return out;
    };
    activity->follow([this] { return controller->ambientStatus(); }, changes);
    // Before engagement there is no status, so following makes no call to the presenter.
    EXPECT_TRUE(presenter->calls.empty());
    engage();
    postStart();
    executor.runUntilIdle();
    auto stopping = spawn(executor, controller->stop());
    executor.runUntilIdle();
    take().finish();
    executor.runUntilIdle();
    // The least that can happen is a start, an update and an end. More updates are allowed,
    // because several properties may change in one step.
    ASSERT_GE(presenter->calls.size(), 3u);
    EXPECT_EQ(presenter->calls.front(), "start Ready");
    EXPECT_THAT(presenter->calls, testing::Contains("update Recording"));
    EXPECT_EQ(presenter->calls.back(), "end");
    EXPECT_FALSE(activity->isShowing());
}

} // namespace
} // namespace orlune::testsupport
