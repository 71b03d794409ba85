#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Strand.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "Core/KeyboardVoice/AmbientVoiceStatus.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceCommand.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceSnapshot.hpp"
#include "OrluneData/KeyboardVoice/KeyboardVoiceStore.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceBackgroundGrace.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceIPC.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceSessionContext.hpp"
#include "OrluneFeatures/KeyboardVoice/KeyboardVoiceTakeConfiguration.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The host side of one keyboard voice session at a time. The keyboard writes commands into the
// shared envelope; the controller starts the shared session, polls it every 0.4 s (heartbeat,
// level and the pending command in one IPC call), runs takes and reshapes on the keyboard's
// behalf, publishes their outcomes and runs the single stop sequence. Everything runs on the
// main executor; store work hops to the IPC object's serial executor.
//
//     auto controller = KeyboardVoiceSessionController::make({.makeStore = ..., ...});
//     controller->engage(context);              // begins a session unless one is engaged
//     co_await controller->stop();              // ends it and waits for the teardown
//
// Every engagement gets a new generation; the late result of an earlier engagement is dropped.
// A failure becomes `message` (a fixed text and the error's own text) followed by the stop;
// nothing is retried. Observed properties notify only when their value changes.
class KeyboardVoiceSessionController
    : public std::enable_shared_from_this<KeyboardVoiceSessionController> {
public:
    enum class Property {
        isEngaged,
        isStarting,
        isStopping,
        message,
        snapshot,
        takeWasInterrupted,
        ambientSource
    };

    struct Options {
        // Makes the store over the shared folder; may throw (any thread).
        std::function<KeyboardVoiceStore()> makeStore;
        // The only source of "now" (any thread); the wall clock when empty.
        std::function<Date()> clock;
        bool automaticallyPoll = true;
        // The main executor (Executor::main() when null).
        Executor* main = nullptr;
        // Runs the store's blocking file work, serialised through a strand; required.
        Executor* storeExecutor = nullptr;
        // The workspace's grace holder; a new one when absent.
        std::shared_ptr<KeyboardVoiceBackgroundGrace> backgroundGrace;
    };

    static constexpr double kSessionLifetimeSeconds = 300;
    static constexpr auto kPollPause = std::chrono::milliseconds(400);

    static std::shared_ptr<KeyboardVoiceSessionController> make(Options options);

    // Begins a session unless one is engaged (a second context is dropped).
    void engage(KeyboardVoiceSessionContext context);
    // One poll step; single-flight: a tick while another runs waits for it.
    Task<void> tick(Date now);
    // requestStop(), then waits until the stop sequence has ended.
    Task<void> stop();
    // Starts the stop sequence once per engagement; nothing when not engaged.
    void requestStop();
    // When engaged: marks the take interrupted and stops.
    void interruptTake();
    // Shows `message` and stops.
    void fail(std::string message);

    bool isEngaged() const { return isEngaged_; }
    bool isStarting() const { return isStarting_; }
    bool isStopping() const { return isStopping_; }
    const std::optional<std::string>& message() const { return message_; }
    const std::optional<KeyboardVoiceSnapshot>& snapshot() const { return snapshot_; }
    bool takeWasInterrupted() const { return takeWasInterrupted_; }
    const std::optional<std::string>& ambientSource() const { return ambientSource_; }
    Date startedAt() const { return startedAt_; }
    const Uuid& generation() const { return generation_; }
    bool recordInFlight() const { return recordInFlight_; }
    const std::optional<KeyboardVoiceRequest>& request() const { return request_; }
    const std::optional<Uuid>& cancelledRequestID() const { return cancelledRequestID_; }
    bool hasTake() const { return take_.has_value(); }
    const std::shared_ptr<KeyboardVoiceBackgroundGrace>& backgroundGrace() const {
        return backgroundGrace_;
    }

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // The ambient voice status of the session; none when not engaged.
    std::optional<AmbientVoiceStatus> ambientStatus() const;
    // Finish the recording take, otherwise start one.
    Task<void> toggleAmbientTake();
    // Posts finish for the recording request; invalidTransition when engaged without one,
    // unavailable when not engaged.
    Task<void> finishAmbientTake();
    // Posts start of a new request delivered to the clipboard (after the start-up).
    Task<void> startAmbientTake();
    // Posts a transform of ambientSource delivered to the clipboard.
    Task<void> reshapeAmbientSource(TextTransform transform);
    // Posts one command for the engaged session, then ticks. Store refusals reach the caller.
    Task<void> postAmbientCommand(KeyboardVoiceCommand::Action action);

private:
    explicit KeyboardVoiceSessionController(Options options);

    using Self = std::shared_ptr<KeyboardVoiceSessionController>;

    static Task<void> join(Handle<void> handle);
    static Task<void> startUp(Self self, KeyboardVoiceSessionContext context, Uuid generation);
    void startPolling(const Uuid& generation);
    static Task<void> poll(std::weak_ptr<KeyboardVoiceSessionController> weak, Uuid generation);
    static Task<void> runTickEntry(Self self, Date now);
    static Task<void> runTick(Self self, Date now, Uuid generation);
    std::optional<KeyboardVoicePhase> takePhase() const;
    static Task<void> handle(Self self, KeyboardVoiceCommand command, Uuid generation);
    static Task<void> runStop(Self self);
    static Task<void> stopSession(Self self);
    static Task<void> closeAdmission(Self self);
    void tearDown();

    // Takes (start, results, cancellation).
    void beginTake(const KeyboardVoiceRequest& request, const Uuid& sessionID,
                   const Uuid& generation);
    static Task<void> runTake(Self self, KeyboardVoiceTakeConfiguration take,
                              KeyboardVoiceRequest request, Uuid sessionID, Uuid generation);
    static Task<void> publishTakeFailure(Self self, std::string message,
                                         KeyboardVoiceRequest request, Uuid sessionID);
    void clearRecordInFlight(const Uuid& generation, const KeyboardVoiceRequest& request);
    static Task<void> cancelTake(Self self, Uuid requestID);

    // Reshapes.
    static Task<void> startReshape(Self self, KeyboardTransformRequest request, Uuid sessionID,
                                   Uuid generation);
    static Task<void> runReshape(Self self, KeyboardTransformRequest request,
                                 KeyboardVoiceSessionContext context, Uuid sessionID,
                                 Uuid generation);
    static Task<void> publishReshapeResult(Self self, KeyboardVoiceRequest request, Uuid sessionID,
                                           std::optional<std::string> text, bool copiedImage,
                                           std::optional<std::string> message);
    // Publishes one outcome; when it cannot reach the keyboard, `undelivered` and the error's
    // text become the message and the session stops.
    static Task<void> publish(Self self, Uuid sessionID, KeyboardVoicePublication publication,
                              std::string undelivered);

    static Task<void> runPostAmbient(Self self, KeyboardVoiceCommand::Action action);
    static Task<void> runStartAmbient(Self self);
    bool outcomeBelongs(const Uuid& generation, const KeyboardVoiceRequest& request) const;

    void setIsEngaged(bool value);
    void setIsStarting(bool value);
    void setIsStopping(bool value);
    void setMessage(std::optional<std::string> value);
    void setSnapshot(std::optional<KeyboardVoiceSnapshot> value);
    void setTakeWasInterrupted(bool value);
    void setAmbientSource(std::optional<std::string> value);

    std::function<KeyboardVoiceStore()> makeStore_;
    std::function<Date()> clock_;
    bool automaticallyPoll_;
    Executor& main_;
    Strand storeStrand_;

    bool isEngaged_ = false;
    bool isStarting_ = false;
    bool isStopping_ = false;
    std::optional<std::string> message_;
    std::optional<KeyboardVoiceSnapshot> snapshot_;
    bool takeWasInterrupted_ = false;
    std::optional<std::string> ambientSource_;

    Uuid generation_ = Uuid::random();
    std::optional<KeyboardVoiceSessionContext> context_;
    std::shared_ptr<KeyboardVoiceIPC> ipc_;
    std::optional<Handle<void>> startupTask_;
    std::optional<Handle<void>> pollTask_;
    std::optional<Handle<void>> tickTask_;
    std::optional<Handle<void>> stopTask_;
    std::optional<Handle<void>> recordTask_;
    bool recordInFlight_ = false;
    std::optional<KeyboardVoiceTakeConfiguration> take_;
    std::optional<KeyboardVoiceRequest> request_;
    std::optional<Uuid> cancelledRequestID_;
    bool microphoneAttempted_ = false;
    std::shared_ptr<KeyboardVoiceBackgroundGrace> backgroundGrace_;
    Date startedAt_ = Date::fromSecondsSinceReferenceDate(-63114076800.0);

    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
