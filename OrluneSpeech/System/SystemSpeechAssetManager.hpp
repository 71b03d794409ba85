#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"
#include "OrluneSpeech/System/SystemSpeechAssetState.hpp"
#include "OrluneSpeech/System/SystemSpeechAssetStateBroadcaster.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orlune {

class SystemSpeechRuntime;

// Prepares the system speech engine's assets for the chosen locale ahead of a take and
// publishes the preparation as a state. One per application, held by std::shared_ptr; every
// member is thread-safe. One preparation runs at a time: a call for the locale being prepared
// joins it; a call for another locale waits for it to end and then prepares its own.
class SystemSpeechAssetManager : public std::enable_shared_from_this<SystemSpeechAssetManager> {
public:
    using State = SystemSpeechAssetState;
    using Observer = SystemSpeechAssetStateBroadcaster::Observer;

    static std::shared_ptr<SystemSpeechAssetManager>
    make(std::shared_ptr<const SystemSpeechRuntime> runtime);

    // The last published state; idle at first.
    State state() const;

    // Prepares `localeIdentifier`, or joins the running preparation of the same locale, and
    // returns when it ended; throws its error. `onState` is called with the current state and
    // then with every state published until that preparation ends, on the thread that publishes.
    // The preparation runs on the caller's executor and is not cancelled with the caller.
    Task<void> prepare(std::string localeIdentifier, Observer onState = {});

    // True when nothing must be installed for the locale. Never throws; publishes nothing.
    static bool isInstalled(const SystemSpeechRuntime& runtime, std::string_view localeIdentifier);
    // The text of a `failed` state for an error: its description trimmed, "Download failed — tap
    // Retry." when empty, cut to 140 characters and "…" when longer.
    static std::string failureMessage(const std::exception_ptr& error);

    // Observers still registered (for tests of their lifetime).
    std::size_t observerCount() const { return broadcaster_.count(); }
    // Whether a preparation is running.
    bool isPreparing() const;

private:
    explicit SystemSpeechAssetManager(std::shared_ptr<const SystemSpeechRuntime> runtime);

    struct InFlight {
        std::string locale;
        Handle<void> handle;
    };

    static Task<void> prepare(std::shared_ptr<SystemSpeechAssetManager> self, std::string locale,
                              Observer onState);
    static Task<void> performPreparation(std::shared_ptr<SystemSpeechAssetManager> self,
                                         std::string locale);
    void publish(const State& state);
    void endPreparation();

    std::shared_ptr<const SystemSpeechRuntime> runtime_;
    mutable std::mutex lock_;
    State state_ = State::idle();
    std::optional<InFlight> inFlight_;
    SystemSpeechAssetStateBroadcaster broadcaster_;
};

} // namespace orlune
