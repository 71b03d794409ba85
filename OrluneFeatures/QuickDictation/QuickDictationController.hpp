#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Insertion/AutomaticTextInsertion.hpp"
#include "Core/Records/Dictation.hpp"
#include "OrluneFeatures/HUD/AutomaticInsertionOutcome.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTarget.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTargetCapturing.hpp"
#include "OrluneFeatures/Session/RecordingFailurePresentation.hpp"
#include "OrluneSpeech/Permissions/DictationPermission.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

class DictationSession;
class DictationSessionDriver;
class RecordingCoordinator;
class SettingsViewModel;

// Runs one quick dictation at a time, from any starting point (the global shortcut, the tray,
// the main window, the notes pane): captures what had the keyboard focus, leases the session
// from the shared recording coordinator, runs it through its own driver, hands the saved
// dictation on and, for a shortcut dictation, delivers the text into the captured field. What a
// run leaves behind (result, record, delivery outcome) stays readable, with the status texts
// and the HUD's content derived from it, until the next start or a cancel.
//
//     auto controller =
//     std::make_shared<QuickDictationController>(QuickDictationController::Inputs{
//         .coordinator = coordinator, .driver = std::make_shared<DictationSessionDriver>(main),
//         .settings = settings, .targets = desktopPasteboard,
//         .reloadHistory = [workspace] { return workspace->reloadHistory(); }});
//     controller->setOnDictationSaved([](const Dictation& d) { /* finalize in the library */ });
//     controller->start(true);         // the shortcut; later the driver's finish() stops it
//
// A run is identified by its session object: every continuation of a run (its end, its
// automatic insertion, an explicit paste) compares the session it holds with `session()` and
// changes nothing once they differ (a cancel cleared it). Stopping is the driver's finish();
// the run's end arrives through the driver.
//
// Main executor only; make it with std::make_shared (runs and pastes hold it weakly). Nothing
// here throws to the caller: failures end in the session's failed phase or a delivery outcome.
class QuickDictationController : public std::enable_shared_from_this<QuickDictationController> {
public:
    // The observed properties. `sessionState` forwards every state change of the current
    // session, `driverRunning` every change of the driver's run, so that a view observing the
    // controller follows everything its texts read (the settings are observed on their own).
    enum class Property {
        session,
        sessionState,
        driverRunning,
        pasteTask,
        insertionTarget,
        automaticallyInserts,
        lastResult,
        lastDictation,
        automaticInsertionOutcome,
        automaticInsertionTargetName,
        needsAccessibilityForPaste,
        keptUpload,
    };

    using PermissionReader = std::function<DictationPermission(DictationPermissionRequirement)>;

    // What can be done with the recording an online take kept when its upload failed; without
    // both, no kept recording is offered.
    struct KeptUploadActions {
        // Sends the recording again and saves its dictation (removing the recording once it is
        // saved); yields the dictation or throws what stopped it (the recording then stays).
        std::function<Task<Dictation>(std::filesystem::path)> sendAgain;
        // Removes the recording.
        std::function<void(const std::filesystem::path&)> discard;
    };

    // The kept recording of the latest run's failed take while it is offered.
    struct KeptUpload {
        std::filesystem::path recording;
        // A "Send again" runs.
        bool sending = false;
        // Why the last "Send again" failed; none before one and while one runs.
        std::optional<OrluneError> failure;

        bool operator==(const KeptUpload&) const = default;
    };

    struct Inputs {
        // Required: shared by every controller of the process; it hands out one session at a
        // time.
        std::shared_ptr<RecordingCoordinator> coordinator;
        // Required: this controller's own driver (never shared with another controller).
        std::shared_ptr<DictationSessionDriver> driver;
        // Required: the process's settings model (engine, microphone, polishing, shortcut).
        std::shared_ptr<const SettingsViewModel> settings;
        // Required: captures the delivery target at every start.
        std::shared_ptr<InsertionTargetCapturing> targets;
        // The workspace's history reload, awaited after each run; nothing when absent.
        std::function<Task<void>()> reloadHistory;
        // DictationPermissions::current when absent.
        PermissionReader permissions;
        // Runs explicit pastes; Executor::main() when absent.
        Executor* mainExecutor = nullptr;
        // Send again and discard for a kept upload recording; none offered when absent.
        KeptUploadActions keptUploads;
        // What a refused microphone really is on a desktop that asks no permission (no sound
        // server, no microphone); none when it is not known (the permission's texts then).
        std::function<std::optional<RecordingFailurePresentation>()> refusedMicrophone;
    };

    // No session, no target, outcome idle. Throws std::invalid_argument when a required input
    // is missing.
    explicit QuickDictationController(Inputs inputs);
    ~QuickDictationController();
    QuickDictationController(const QuickDictationController&) = delete;
    QuickDictationController& operator=(const QuickDictationController&) = delete;

    // Tells `observer` of every change of `property`; notified only when the value changed.
    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // --- State --------------------------------------------------------------------------------

    // The session of the latest accepted start; kept after its run ends (its final text and
    // failure stay readable), cleared by cancel().
    const std::shared_ptr<DictationSession>& session() const { return session_; }
    // The hot-key controller reads isRunning() and stops a take with finish(); the HUD's
    // finish action calls finish() too.
    DictationSessionDriver& driver() const { return *driver_; }
    const SettingsViewModel& settings() const { return *settings_; }
    // Captured for the latest accepted start (set once the capture, which runs beside the
    // take, has ended); cleared by cancel().
    const std::shared_ptr<InsertionTarget>& insertionTarget() const { return insertionTarget_; }
    // The automatic-insertion flag of the latest accepted start.
    bool automaticallyInserts() const { return automaticallyInserts_; }
    // The text of the dictation the latest run saved.
    const std::optional<std::string>& lastResult() const { return lastResult_; }
    const std::optional<Dictation>& lastDictation() const { return lastDictation_; }
    AutomaticInsertionOutcome automaticInsertionOutcome() const { return outcome_; }
    // The captured application's name, only when automatic insertion was asked for.
    const std::optional<std::string>& automaticInsertionTargetName() const { return targetName_; }
    // A delivery reported missing accessibility access; only a start clears it.
    bool needsAccessibilityForPaste() const { return needsAccessibilityForPaste_; }
    // An explicit paste is held (running or finished); a new paste or cancel() replaces it.
    bool hasPasteTask() const { return pasteTask_.has_value(); }
    // The recording the latest run's online take kept when its upload failed, offered to be
    // sent again or discarded (the tray, the HUD and the panel show the same two actions). A
    // start, cancel(), a discard or a successful send ends the offer; the file itself is the
    // kept recordings' (cleared with the saved audio, and never kept longer than a week).
    const std::optional<KeptUpload>& keptUpload() const { return keptUpload_; }
    // A kept recording is offered and no send of it runs.
    bool canSendKeptUploadAgain() const;

    // Called once for every saved dictation of a run that is still current.
    void setOnDictationSaved(std::function<void(const Dictation&)> callback);
    // Called when an automatic insertion has ended (also when there was nothing to insert).
    void setOnAutomaticInsertionFinished(std::function<void()> callback);
    // Called when cancel() discards a shortcut run (one started with automatic insertion),
    // whoever cancels it, so that the hot-key controller can release Escape and hide the HUD.
    void setOnShortcutRunCancelled(std::function<void()> callback);

    // --- Operations ---------------------------------------------------------------------------

    // Begins a run and returns true. Returns false, changing nothing, while this controller's
    // run is live (isBusy() or the driver running) or while another starter holds the
    // coordinator's lease; the held run keeps its own target and flag. The shortcut starts
    // with true; toggle() with false. The run exists when this returns (a finish or cancel
    // that follows at once applies to it); the focused target is captured beside it, and the
    // delivery waits for that capture.
    bool start(bool autoInsert);
    // The in-app dictation button: nothing while the take is transcribing or finalizing;
    // otherwise finishes the running take, or starts one without automatic insertion.
    void toggle();
    // Discards the current run and its outcome (the late end of the run only logs and releases
    // its lease); needsAccessibilityForPaste is kept. Safe to repeat.
    void cancel();

    // "Send again": uploads the kept recording once more. Its dictation then becomes the
    // result (the failed take's failure is gone) and is handed on as a saved one; a failure
    // keeps the offer with its reason. Nothing while no recording is offered or one is sending.
    void sendKeptUploadAgain();
    // "Discard": removes the kept recording and ends the offer. Nothing while it is sending.
    void discardKeptUpload();

    // The session is listening, paused, transcribing or finalizing.
    bool isBusy() const;
    // Microphone and speech recognition for the system speech engine, else the microphone.
    DictationPermission permissionStatus() const;
    // The result once the run is over, else the session's final text, else its live text.
    std::string displayText() const;

    // --- Delivery -----------------------------------------------------------------------------

    // A result exists and the captured application can take an explicit paste.
    bool canPaste() const;
    // Pastes `text` (the result or a reshaped variant) into the captured target, bringing its
    // application back first; does nothing without a result or a target. A newer paste, a
    // start or cancel() supersedes it, and a superseded answer is not applied.
    void paste(std::string text);

    // How a delivery answer shows: cancelled counts as left on the clipboard (the delivery that
    // was cut short copies the text there again first).
    static AutomaticInsertionOutcome outcomeFor(AutomaticTextInsertion::Outcome answer);
    // The detail text of a done take for an outcome: the fixed texts of the three clipboard and
    // paste outcomes, otherwise the cleanup summary, or "Cleanup complete" when it is empty.
    static std::string outcomeDetail(AutomaticInsertionOutcome outcome,
                                     const std::string& cleanupSummary);

    // --- Status texts -------------------------------------------------------------------------

    // The headline under the tray's dictation button.
    std::string statusTitle() const;
    // The detail line; `microphoneName` is shown while listening (the settings' active
    // microphone, else "System microphone", when absent).
    std::string statusDetail(const std::optional<std::string>& microphoneName = {}) const;
    // How to dictate into another application.
    std::string shortcutHint() const;
    // The failed take's presentation; none unless the session failed. A take the user stopped
    // within kShortestTake that heard nothing says it was too short (shortTakePresentation)
    // rather than blaming the microphone: a quick tap of a hold-to-talk key ends before the
    // first sound arrives.
    std::optional<RecordingFailurePresentation> failurePresentation() const;
    static constexpr std::chrono::milliseconds kShortestTake{1000};
    static RecordingFailurePresentation shortTakePresentation();
    // The selected downloadable model's summary while it is not ready.
    std::optional<std::string> engineNotice() const;

private:
    // What a run captured at its start; its continuations compare `session` with session().
    struct RunContext {
        std::shared_ptr<DictationSession> session;
        bool autoInsert = false;
        // Set when the capture has ended.
        std::shared_ptr<InsertionTarget> target;
        // The capture, which ends within a bounded time.
        std::optional<Handle<void>> capture;
        // The delivery, started as soon as the take's text is ready (before its save ends),
        // and the text it delivers.
        std::optional<Handle<AutomaticTextInsertion::Outcome>> delivery;
        std::string deliveredText;
        Subscription ready;
    };

    static Task<void> captureTarget(std::weak_ptr<QuickDictationController> weak,
                                    std::shared_ptr<InsertionTargetCapturing> targets,
                                    std::shared_ptr<RunContext> run);
    // Waits for the run's capture to end.
    static Task<void> awaitCapture(std::shared_ptr<RunContext> run);
    // Starts the run's delivery once its session has the text ready.
    void deliverWhenReady(const std::shared_ptr<RunContext>& run);
    static Task<AutomaticTextInsertion::Outcome> deliver(std::shared_ptr<RunContext> run,
                                                         std::string text);

    static Task<void> runEnded(std::weak_ptr<QuickDictationController> weak,
                               std::shared_ptr<RecordingCoordinator> coordinator,
                               std::shared_ptr<RunContext> run, std::optional<Dictation> record);
    static Task<void> performAutomaticInsertion(std::shared_ptr<QuickDictationController> self,
                                                std::optional<std::string> text,
                                                std::shared_ptr<RunContext> run);
    static Task<void> runPaste(std::weak_ptr<QuickDictationController> weak, std::string text,
                               std::shared_ptr<InsertionTarget> target,
                               std::shared_ptr<DictationSession> session);
    static Task<void> resendRun(std::weak_ptr<QuickDictationController> weak,
                                std::filesystem::path recording);
    void setKeptUpload(std::optional<KeptUpload> kept);
    void notifyAutomaticInsertionFinished(const std::shared_ptr<DictationSession>& session);
    void applyAnswer(AutomaticTextInsertion::Outcome answer, const std::string& text,
                     const std::shared_ptr<InsertionTarget>& target);
    // The downloadable model's summary line while it is not ready.
    std::optional<std::string> modelNotReadySummary() const;

    void setSession(std::shared_ptr<DictationSession> session);
    void setInsertionTarget(std::shared_ptr<InsertionTarget> target);
    void setOutcome(AutomaticInsertionOutcome outcome);
    void setPasteTask(std::optional<Handle<void>> task);
    template <class T>
    void assign(T& field, T value, Property property) {
        if (field == value) {
            return;
        }
        field = std::move(value);
        observation_.notify(property);
    }

    std::shared_ptr<RecordingCoordinator> coordinator_;
    std::shared_ptr<DictationSessionDriver> driver_;
    std::shared_ptr<const SettingsViewModel> settings_;
    std::shared_ptr<InsertionTargetCapturing> targets_;
    std::function<Task<void>()> reloadHistory_;
    PermissionReader permissions_;
    std::function<std::optional<RecordingFailurePresentation>()> refusedMicrophone_;
    Executor* mainExecutor_;
    KeptUploadActions keptUploads_;
    std::optional<KeptUpload> keptUpload_;

    std::shared_ptr<DictationSession> session_;
    std::optional<Handle<void>> pasteTask_;
    // The capture of the latest accepted start; cancel() stops it.
    std::optional<Handle<void>> capture_;
    // The delivery of the latest accepted start; cancel() stops it.
    std::optional<Handle<AutomaticTextInsertion::Outcome>> delivery_;
    std::shared_ptr<InsertionTarget> insertionTarget_;
    bool automaticallyInserts_ = false;
    std::optional<std::string> lastResult_;
    std::optional<Dictation> lastDictation_;
    AutomaticInsertionOutcome outcome_ = AutomaticInsertionOutcome::idle;
    std::optional<std::string> targetName_;
    std::function<void()> onAutomaticInsertionFinished_;
    std::function<void(const Dictation&)> onDictationSaved_;
    std::function<void()> onShortcutRunCancelled_;
    bool needsAccessibilityForPaste_ = false;

    // When the latest accepted run started, and how long it had run when it was asked to stop.
    Executor::TimePoint runStartedAt_{};
    std::optional<Executor::Clock::duration> stoppedAfter_;

    Subscription sessionStateSubscription_;
    Subscription sessionStopSubscription_;
    Subscription driverSubscription_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
