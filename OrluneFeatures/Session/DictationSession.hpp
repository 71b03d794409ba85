#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Audio/TakeTranscripts.hpp"
#include "Core/Base/Date.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "Core/Services/AudioFileStoring.hpp"
#include "Core/Services/AudioRecording.hpp"
#include "Core/Services/DateProviding.hpp"
#include "Core/Services/DictationStore.hpp"
#include "Core/Services/InterruptionResuming.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "Core/Services/TextRefining.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "OrluneFeatures/Session/PauseState.hpp"
#include "OrluneFeatures/Session/RecordingState.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// One dictation take from the first word to the saved record: starts the recorder and the
// transcriber, folds every transcript event into `state`, survives pauses and device
// interruptions, polishes the transcript and saves it with its recording. One take at a time;
// the same session serves the next take after `reset`.
//
// Main executor only: every member is called there, and `start` runs there. Abandon a take by
// cancelling the task that awaits `start` (or by `reset`). Make it with std::make_shared.
//
//     auto session = std::make_shared<DictationSession>(DictationSession::Parts{
//         .transcriber = transcriber, .refiner = refiner, .store = store, .locale = "en-US",
//         .vocabulary = {}, .clock = clock, .style = StylePreset::standard(),
//         .recorder = recorder, .audioStore = audioStore, .interruptionResume = resume});
//     Dictation record = co_await session->start();   // later: session->finish();
//
// The observed properties notify through `observe` only when their value changes (`pauses` on
// every write).
class DictationSession : public std::enable_shared_from_this<DictationSession> {
public:
    // The longest wait after a user pause that the application composes sessions with.
    static constexpr Duration kDefaultPauseLimit = Duration::seconds(1800);

    // Texts of the cleanup summary.
    static constexpr const char* kPolishFailedSummary =
        "Couldn't polish \u00B7 kept your spoken words";
    static constexpr const char* kMidStreamFailureSummary =
        "Connection dropped \u00B7 kept what you said";

    // What a session is made of, in the order the composition passes it.
    struct Parts {
        std::shared_ptr<SpeechTranscribing> transcriber;
        std::shared_ptr<TextRefining> refiner;
        std::shared_ptr<DictationStore> store;
        std::string locale;
        std::vector<std::string> vocabulary;
        std::shared_ptr<const DateProviding> clock;
        StylePreset style = StylePreset::standard();
        // Absent when audio is not kept.
        std::shared_ptr<AudioRecording> recorder;
        // Removes the audio of a take that is thrown away; may be absent.
        std::shared_ptr<AudioFileStoring> audioStore;
        // Keeps the words heard so far beside the take's recording while it runs; absent
        // without a recorder. The session removes them with a take it throws away; a saved
        // take's words go once its record is written (the store the session saves through
        // knows when).
        std::shared_ptr<TakeTranscripts> transcripts;
        std::shared_ptr<InterruptionResuming> interruptionResume;
        // Display name of the speech engine, for the summary of online takes.
        std::optional<std::string> speechEngineName;
        Duration pauseLimit = kDefaultPauseLimit;
    };

    // The observed properties.
    enum class Property {
        state,
        lastRecordedAudio,
        lastDictation,
        startedAt,
        pauses,
        captureWasInterrupted,
        captureRecoveredFromMidStreamFailure,
        midStreamFailure,
        resumeCount,
        stopRequested,
        resumeWait,
        keptUpload,
        readyText,
        savePending,
    };

    // An asynchronous action awaited on the main executor before capture resumes.
    using BeforeResume = std::function<Task<void>()>;

    // Starts idle, with empty texts and no recorded audio. Every shared part must be present
    // except `recorder` and `audioStore`; throws std::invalid_argument otherwise.
    explicit DictationSession(Parts parts);
    DictationSession(const DictationSession&) = delete;
    DictationSession& operator=(const DictationSession&) = delete;

    // Tells `observer` of every change of `property`.
    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    const RecordingState& state() const { return state_; }
    const std::shared_ptr<SpeechTranscribing>& transcriber() const { return parts_.transcriber; }
    const std::optional<std::string>& speechEngineName() const { return parts_.speechEngineName; }
    // True when the transcriber is the online engine.
    bool usesOnlineSpeech() const;

    // The audio of the latest take; empty when none was kept. During a take it still describes
    // the previous take until capture has ended.
    const std::optional<RecordedAudio>& lastRecordedAudio() const { return lastRecordedAudio_; }
    // The record the latest take saved; during a take, the previous take's.
    const std::optional<Dictation>& lastDictation() const { return lastDictation_; }
    // The running take's final text as soon as it is polished, while its recording closes and
    // its record is saved (so it can be delivered meanwhile); none from the next start on, and
    // none for a take that ends without text.
    const std::optional<std::string>& readyText() const { return readyText_; }
    const std::optional<Date>& startedAt() const { return startedAt_; }
    const PauseState& pauses() const { return pauses_; }
    // The take waits in a pause the user asked for.
    bool isPausedByYou() const { return pauses_.byYou; }
    // A device interruption that was not resumed ended the take early.
    bool captureWasInterrupted() const { return captureWasInterrupted_; }
    // The transcriber failed mid-take and the words heard so far were kept.
    bool captureRecoveredFromMidStreamFailure() const {
        return captureRecoveredFromMidStreamFailure_;
    }
    // What failed when the words were kept after a mid-take failure.
    const std::optional<OrluneError>& midStreamFailure() const { return midStreamFailure_; }
    // The recording an online take kept when its upload failed (it can be sent again); none
    // for any other take. Cleared when the next take starts; the file is not this session's.
    const std::optional<std::filesystem::path>& keptUpload() const { return keptUpload_; }
    // The latest take's record is not written yet: the store keeps it pending after a failed
    // save (DictationStore::pendingChangeCount) until a save succeeds.
    bool savePending() const { return savePending_; }
    // Takes are recorded (a recorder is part of the session).
    bool recordsAudio() const { return parts_.recorder != nullptr; }
    int resumeCount() const { return resumeCount_; }
    bool stopRequested() const { return stopRequested_; }
    // The running wait for a resume decision.
    const std::optional<Handle<bool>>& resumeWait() const { return resumeWait_; }

    const BeforeResume& beforeResume() const { return beforeResume_; }
    void setBeforeResume(BeforeResume action) { beforeResume_ = std::move(action); }

    // Runs one whole take and returns the record built for it: saved when the phase ends
    // `done`; not saved when it ends `failed` with noSpeechDetected. Throws Cancelled when the
    // phase is not idle (changing nothing) or the take was abandoned (the state is then the
    // empty idle state, nothing is stored and the take's audio is deleted); rethrows a capture
    // failure that kept no words and a store failure, the phase then `failed` with the error.
    Task<Dictation> start();
    // Asks the take to end; the take finishes once the transcriber has closed its stream. The
    // recording is finished at once, so its file is complete while the words are still being
    // transcribed. Returns at once; repeating it changes nothing.
    void finish();
    // For a process that ends without its event loop (a lost display): finishes the running
    // take's recording at once, when it still runs, and gives what it kept; also what a finish
    // already kept. None without a recording, or when its end is not known yet. Main thread,
    // outside any task.
    std::optional<RecordedAudio> finishRecordingNow();
    // The identifier of the running take (its record's id and its recording's name); none
    // between takes.
    const std::optional<Uuid>& takeID() const { return takeID_; }
    // Asks the next start to finish its take as soon as it has begun (true), or takes that
    // request back (false). A finish that reaches an idle session is otherwise undone by the
    // start, so a driver whose run has not begun yet leaves its finish here.
    void finishOnStart(bool requested) { finishOnStart_ = requested; }
    // Returns to the empty idle state. A take still running is cancelled first, so that it ends
    // as abandoned and cannot fail later; the latest record, audio and flags stay until the
    // next start.
    void reset();
    // Pauses a listening take: the transcriber's stream is stopped and the take waits, holding
    // its words, for `resume`, `finish` or the pause limit. Does nothing in other phases or
    // while a pause or restart is being carried out.
    void pause();
    // In a paused take, continues capture. In a listening take, restarts the transcriber's
    // stream at once, keeping the words so far. Does nothing otherwise.
    void resume();

private:
    // Starts the take and awaits it; the take runs as a task of its own so that reset() can
    // abandon it.
    static Task<Dictation> runStart(std::shared_ptr<DictationSession> self);
    static Task<Dictation> runTake(std::shared_ptr<DictationSession> self, Uuid take,
                                   Date startedAt);
    // Returns the raw transcript of the take.
    static Task<std::string> captureLoop(std::shared_ptr<DictationSession> self);
    static Task<std::string> endOfFailedStream(std::shared_ptr<DictationSession> self,
                                               std::exception_ptr failure);
    static Task<bool> waitForResumeDecision(std::shared_ptr<DictationSession> self,
                                            bool afterInterruption);
    static Task<void> resumeCapture(std::shared_ptr<DictationSession> self);
    // The recording being closed, when a recorder ran; its audio goes with the record.
    using ClosingRecording = std::optional<Handle<std::optional<RecordedAudio>>>;
    static Task<Dictation> polishAndSave(std::shared_ptr<DictationSession> self,
                                         std::string rawText, Uuid take, Date startedAt,
                                         ClosingRecording closing);
    // The closed recording's audio, kept as the latest take's.
    static Task<std::optional<RecordedAudio>>
    closedRecording(std::shared_ptr<DictationSession> self, ClosingRecording closing);
    static Task<void> save(std::shared_ptr<DictationSession> self, Dictation record,
                           std::optional<RecordedAudio> audio);
    static Task<void> rollBack(std::shared_ptr<DictationSession> self, Dictation record,
                               std::optional<RecordedAudio> audio);
    // Stops the recorder (when there is one) and deletes what it kept.
    static Task<void> discardRecording(std::shared_ptr<DictationSession> self);
    // What the recorder kept of this take: the stop a finish started, else a stop now. Once.
    static Task<std::optional<RecordedAudio>> stopRecording(std::shared_ptr<DictationSession> self);
    // Keeps the words heard so far beside the recording.
    void keepWords();
    // Forgets the words kept for a take that is thrown away.
    void dropWords();

    std::string makeCleanupSummary(const std::string& base) const;
    void deleteAudio(const std::optional<RecordedAudio>& audio);

    void setState(RecordingState state);
    void reduce(const RecordingAction& action);
    void setPauses(PauseState pauses);
    void setResumeWait(std::optional<Handle<bool>> wait);
    template <class T>
    void assign(T& field, T value, Property property);

    Parts parts_;
    RecordingState state_;
    std::optional<RecordedAudio> lastRecordedAudio_;
    std::optional<Dictation> lastDictation_;
    std::optional<std::string> readyText_;
    std::optional<Date> startedAt_;
    PauseState pauses_;
    BeforeResume beforeResume_;
    bool captureWasInterrupted_ = false;
    bool captureRecoveredFromMidStreamFailure_ = false;
    std::optional<OrluneError> midStreamFailure_;
    std::optional<std::filesystem::path> keptUpload_;
    int resumeCount_ = 0;
    bool savePending_ = false;
    bool stopRequested_ = false;
    bool finishOnStart_ = false;
    std::optional<Handle<bool>> resumeWait_;
    // The running take, so that `reset` can abandon it.
    Handle<Dictation> take_;
    std::optional<Uuid> takeID_;
    // Where the running take runs (a finish comes from outside any task).
    Executor* takeExecutor_ = nullptr;
    // The recorder's stop a finish started, awaited by the take.
    std::optional<Handle<std::optional<RecordedAudio>>> recorderStop_;
    // The recorder has started this take and not been stopped.
    bool recording_ = false;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
