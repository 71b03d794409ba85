#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "OrluneSpeech/Keyboard/KeyboardAudioTake.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

class Executor;
class KeyboardAudioBufferSink;
class KeyboardMicrophoneDriving;
class LiveAudioTap;

// The microphone of a keyboard voice session: opened once (`activate`), then any number of
// short takes, one at a time, each written as 16 kHz mono AAC to "<UUID>.m4a" in the private
// takes folder; a take is finished (handed on as a KeyboardAudioTake, whose file the receiver
// then owns) or cancelled (its file deleted). `deactivate` and destruction drop what is in
// flight.
//
// Main executor only: every member is called there and the tasks are awaited there; file work
// runs off it. Make it with std::make_shared; its tasks hold it strongly while they run.
//
//     auto mic = std::make_shared<KeyboardMicrophoneSession>();
//     co_await mic->activate();              // KeyboardMicrophoneError::noSoundServer without
//     audio mic->beginTake(); KeyboardAudioTake take = co_await mic->finishTake(); co_await
//     mic->deactivate();
//
// Failures are KeyboardMicrophoneError (busy, inactive, noTake, incompleteAudio, and the
// driver's), a file-system error while preparing the folder, or Cancelled when a deactivation,
// a newer operation or the caller's cancellation overtook the call. The guard failures (busy,
// inactive, noTake) leave `lastFailure` alone; the others store their text there.
class KeyboardMicrophoneSession : public std::enable_shared_from_this<KeyboardMicrophoneSession> {
public:
    static constexpr double kDefaultInputTimeout = 2.0;
    static constexpr std::chrono::milliseconds kDefaultPollInterval{100};

    struct Options {
        // A KeyboardMicrophoneDriver when absent.
        std::shared_ptr<KeyboardMicrophoneDriving> driver;
        // The takes folder; defaultTakesFolder() when absent (each of its levels checked).
        // Made or narrowed to 0700; refused when it is a link or another user's.
        std::optional<std::filesystem::path> directoryOverride;
        // Seconds without a new buffer after which an open microphone counts as silent: the
        // session then closes with `noInput` in `lastFailure`.
        double inputTimeout = kDefaultInputTimeout;
        // How often the session reads the level and checks for input while open.
        std::chrono::nanoseconds pollInterval = kDefaultPollInterval;
        // The main executor; Executor::main() when absent.
        Executor* mainExecutor = nullptr;
        // Where file work runs (folder creation, finishing writers, deleting files); a thread
        // of its own per job when absent. Tests pass their ManualExecutor.
        Executor* background = nullptr;
        // Makes the writer of one take; a LiveAudioTap when absent.
        std::function<std::shared_ptr<LiveAudioTap>()> makeWriter;
    };

    enum class Property { isActive, isRecording, inputLevel, lastFailure };

    // The caches' "DudezuVere/KeyboardTakes".
    static std::filesystem::path defaultTakesFolder();

    KeyboardMicrophoneSession();
    explicit KeyboardMicrophoneSession(Options options);
    // Closes the microphone and, in the background, drops a take still recording or finishing.
    ~KeyboardMicrophoneSession();
    KeyboardMicrophoneSession(const KeyboardMicrophoneSession&) = delete;
    KeyboardMicrophoneSession& operator=(const KeyboardMicrophoneSession&) = delete;

    // Notifies only on a real change.
    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    bool isActive() const { return isActive_; }
    bool isRecording() const { return isRecording_; }
    float inputLevel() const { return inputLevel_; }
    // The user-facing text of the last failure.
    const std::optional<std::string>& lastFailure() const { return lastFailure_; }
    // Called on the main executor when the microphone was interrupted (or stopped delivering)
    // during an activation.
    void setOnInterrupted(std::function<void()> callback) { onInterrupted_ = std::move(callback); }

    // The last prepared takes folder (kept after a deactivation or a failed activation).
    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    // Whether an activation, deactivation, cancellation or finish is running.
    bool isStarting() const { return starting_; }
    bool isStopping() const { return stopping_; }
    bool isCancelling() const { return cancelling_; }
    bool isFinishing() const { return finishing_.has_value(); }
    // The microphone was interrupted during this activation; no take may begin until the next.
    bool wasInterrupted() const { return interrupted_; }
    // The sink of the current activation (what the driver delivers to).
    const std::shared_ptr<KeyboardAudioBufferSink>& sink() const { return sink_; }

    // Prepares the takes folder and opens the microphone. Throws busy while anything runs or
    // the session is open.
    Task<void> activate();
    // Starts recording a take into a new file. Throws inactive (not open, interrupted, or no
    // folder) or busy (recording, finishing, cancelling, stopping).
    void beginTake();
    // Ends the take and returns its finished file. Throws busy, noTake, incompleteAudio (the
    // writer produced nothing usable or failed; the file is deleted), or Cancelled when
    // cancelTake overtook it or the caller was cancelled (the file is deleted).
    Task<KeyboardAudioTake> finishTake();
    // Drops the take being recorded and any finish in flight, deleting their files. Never
    // throws; a call while one runs waits for it.
    Task<void> cancelTake();
    // Closes the microphone and drops any take. Never throws; a call while one runs waits for
    // its clean-up.
    Task<void> deactivate();

private:
    using Finishing = Handle<KeyboardAudioTake>;

    static Task<void> runActivate(std::shared_ptr<KeyboardMicrophoneSession> self);
    static Task<KeyboardAudioTake> runFinish(std::shared_ptr<KeyboardMicrophoneSession> self);
    static Task<void> runCancel(std::shared_ptr<KeyboardMicrophoneSession> self);
    static Task<void> runDeactivate(std::shared_ptr<KeyboardMicrophoneSession> self);
    static Task<void> monitorInput(std::weak_ptr<KeyboardMicrophoneSession> weak,
                                   std::uint64_t generation);
    void interruptionReported(std::uint64_t generation);
    void startMonitor();

    void setActive(bool value);
    void setRecording(bool value);
    void setInputLevel(float value);
    void setLastFailure(std::optional<std::string> value);

    std::shared_ptr<KeyboardMicrophoneDriving> driver_;
    std::optional<std::filesystem::path> directoryOverride_;
    double inputTimeout_;
    std::chrono::nanoseconds pollInterval_;
    Executor* main_;
    Executor* background_;
    std::function<std::shared_ptr<LiveAudioTap>()> makeWriter_;

    bool isActive_ = false;
    bool isRecording_ = false;
    float inputLevel_ = 0;
    std::optional<std::string> lastFailure_;
    std::function<void()> onInterrupted_;

    std::optional<std::filesystem::path> directory_;
    std::shared_ptr<KeyboardAudioBufferSink> sink_;
    std::uint64_t generation_ = 0;
    std::uint64_t takeGeneration_ = 0;
    bool starting_ = false;
    bool stopping_ = false;
    bool cancelling_ = false;
    bool interrupted_ = false;
    std::optional<Handle<void>> monitor_;
    std::optional<Finishing> finishing_;
    std::optional<Handle<void>> cancellationWork_;

    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
